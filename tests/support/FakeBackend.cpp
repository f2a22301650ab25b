/*
 * Runs a small HTTP server on the loopback address that plays the application's web service for
 * tests. Each request is recorded, then given an answer from the first source that has one: a
 * one-time refusal, a responder, a scripted reply, or the built-in default for its route. Switches
 * for failing, ended sessions and holding can then override that answer before it is written at
 * once, late, in pieces, endlessly or not at all. A test calls install() to point the application
 * here, and the destructor puts the configuration back. Downloads under /files/ take a shorter way
 * that skips recording and scripting.
 */
#include "support/FakeBackend.h"

#include "Network/BackendConfiguration.h"
#include "support/LogMarkers.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>
#include <memory>
#include <utility>

namespace {
// The property that holds the path of the request a served connection carries.
constexpr const char* kSocketPathProperty = "fakeBackendPath";
} // namespace

// Turns Qt's request object into plain values and hands them to the backend, which does all the
// deciding. The backend writes to the socket itself, perhaps long after handleRequest has
// returned, so returning true only tells Qt that the request is taken care of.
class FakeBackendServer : public QAbstractHttpServer {
public:
    explicit FakeBackendServer(FakeBackend* owner) : m_owner(owner) {}

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        QByteArray method;
        switch (request.method()) {
        case QHttpServerRequest::Method::Get: method = "GET"; break;
        case QHttpServerRequest::Method::Post: method = "POST"; break;
        case QHttpServerRequest::Method::Put: method = "PUT"; break;
        case QHttpServerRequest::Method::Delete: method = "DELETE"; break;
        case QHttpServerRequest::Method::Head: method = "HEAD"; break;
        default: method = "OTHER"; break;
        }
        // Header names are lower-cased here, once. header() and hasHeader() lower only the name
        // they are asked for and then compare bytes, so a name stored in mixed case would never be
        // found.
        QList<QPair<QByteArray, QByteArray>> headers;
        for (const auto& h : request.headers()) headers.append({h.first.toLower(), h.second});
        return m_owner->handle(method, request.url(), headers, request.body(), socket);
    }
    void missingHandler(const QHttpServerRequest&, QTcpSocket* socket) override {
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
    }

private:
    // Not owned: the backend creates this server and passes itself in.
    FakeBackend* m_owner;
};

namespace {
// One chunk after the other, each timed from the one before: independent timers may fire out of
// order on a loaded machine, and the closing chunk would then cut off the ones still pending.
void streamChunk(QObject* context, QPointer<QTcpSocket> socket, std::shared_ptr<const QList<QByteArray>> chunks,
                 int index, int intervalMs) {
    // The timer is bound to the context, so destroying the backend cancels the rest of the stream.
    // The chunk list is shared between the steps rather than copied for each. The first chunk
    // waits one interval too, after the head has gone out.
    QTimer::singleShot(intervalMs, Qt::PreciseTimer, context, [context, socket, chunks, index, intervalMs]() {
        if (!socket) return;
        socket->write(chunks->at(index));
        // Closing after the last chunk is what ends the body, because a streamed answer carries no
        // Content-Length. disconnectFromHost() still sends what is already queued, so the last
        // chunk is not lost.
        if (index + 1 >= chunks->size()) {
            socket->disconnectFromHost();
            return;
        }
        streamChunk(context, socket, chunks, index + 1, intervalMs);
    });
}

// An endless body: the same piece again and again while the client stays connected.
void streamEndless(QObject* context, QPointer<QTcpSocket> socket, const QByteArray& piece, int intervalMs) {
    // With an interval the pace comes from a chain of timers. Without one it comes from the
    // connection itself, by refilling whenever bytes have left.
    if (intervalMs > 0) {
        QTimer::singleShot(intervalMs, Qt::PreciseTimer, context, [context, socket, piece, intervalMs]() {
            if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
            socket->write(piece);
            streamEndless(context, socket, piece, intervalMs);
        });
        return;
    }
    // Kept a few pieces ahead of what the connection takes, so the server itself holds little.
    auto topUp = [socket, piece]() {
        // The state is checked as well as the pointer: a socket can outlive its connection, and
        // pieces written after that would have nowhere to go.
        if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
        while (socket->bytesToWrite() < 4 * piece.size()) socket->write(piece);
    };
    // The socket is both sender and context, so the refill ends with it. With the usual 64 KiB
    // piece, each refill stops once at least 256 KiB wait to be sent, however slowly the client
    // reads.
    QObject::connect(socket.data(), &QTcpSocket::bytesWritten, socket.data(), topUp);
    topUp();
}

// A status not listed gets a neutral phrase, so a test can script any number and still send a
// well-formed status line.
QByteArray statusText(int status) {
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Splits a multipart body into its parts. For the boundary abc the delimiter is "--abc", and
// "--abc--" ends the body. Malformed input raises no error: reading stops and the parts completed
// so far are returned, so a test sees a missing part rather than a failure here.
QList<FakeBackend::Part> parseMultipart(const QByteArray& contentType, const QByteArray& body) {
    QList<FakeBackend::Part> parts;
    const int at = contentType.indexOf("boundary=");
    if (at < 0) return parts;
    QByteArray boundary = contentType.mid(at + 9).trimmed();
    if (const int semi = boundary.indexOf(';'); semi >= 0) boundary = boundary.left(semi);
    if (boundary.startsWith('"') && boundary.endsWith('"') && boundary.size() >= 2) boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // Two dashes right after the delimiter mark the closing one, so no further part follows.
        if (body.mid(pos, 2) == "--") break;
        if (body.mid(pos, 2) == "\r\n") pos += 2;
        const qsizetype headerEnd = body.indexOf("\r\n\r\n", pos);
        if (headerEnd < 0) break;
        // The line break before a delimiter belongs to the delimiter and not to the data, so it is
        // part of what is searched for. Without it each part's data would end in two extra bytes.
        // The search starts after the blank line that closes the part's headers.
        const qsizetype next = body.indexOf("\r\n" + delimiter, headerEnd + 4);
        // A part with no delimiter after it was cut short and is left out rather than returned
        // with partial data.
        if (next < 0) break;
        FakeBackend::Part part;
        for (const QByteArray& line : body.mid(pos, headerEnd - pos).split('\n')) {
            const QByteArray l = line.trimmed();
            const qsizetype colon = l.indexOf(':');
            if (colon < 0) continue;
            const QByteArray name = l.left(colon).trimmed().toLower();
            const QByteArray value = l.mid(colon + 1).trimmed();
            if (name == "content-type") part.contentType = value;
            if (name == "content-disposition") {
                for (const QByteArray& item : value.split(';')) {
                    const QByteArray t = item.trimmed();
                    auto unquote = [](QByteArray v) {
                        if (v.startsWith('"') && v.endsWith('"') && v.size() >= 2) v = v.mid(1, v.size() - 2);
                        return v;
                    };
                    // Matched at the start of the trimmed item, because "filename=" also contains
                    // "name=" and would otherwise overwrite the field's name.
                    if (t.startsWith("name=")) part.name = unquote(t.mid(5));
                    if (t.startsWith("filename=")) part.fileName = unquote(t.mid(9));
                }
            }
        }
        part.data = body.mid(headerEnd + 4, next - (headerEnd + 4));
        parts.append(part);
        // Skipping the two bytes of the line break lands exactly on the delimiter just found,
        // which then opens the next part or closes the body.
        pos = body.indexOf(delimiter, next + 2);
    }
    return parts;
}

// The same user answers password login, code login, registration and the user data route, so a
// client that signs in and then reloads its data sees no change. Its token is the one tests can
// compare later requests with.
QJsonObject sampleUser() {
    return {{QStringLiteral("id"), QStringLiteral("u-1001")},
            {QStringLiteral("token"), FakeBackend::defaultToken()},
            {QStringLiteral("nickname"), QStringLiteral("Ada")},
            {QStringLiteral("email"), QStringLiteral("ada@example.com")},
            {QStringLiteral("sex"), 2},
            {QStringLiteral("status"), 1}};
}

// Shared by the firmware, beta firmware and desktop version routes. A test that needs them to
// differ has to script the route itself.
QJsonObject sampleUpdateInfo() {
    return {{QStringLiteral("id"), QStringLiteral("fw-1")},        {QStringLiteral("versionName"), QStringLiteral("1.2.3")},
            {QStringLiteral("version"), 123},                      {QStringLiteral("url"), QStringLiteral("http://127.0.0.1/files/fw.bin")},
            {QStringLiteral("fileLength"), 1024},                  {QStringLiteral("remark"), QStringLiteral("notes")},
            {QStringLiteral("name"), QStringLiteral("firmware")}, {QStringLiteral("os"), 1}};
}
} // namespace

// Tells a header sent with an empty value from one not sent at all, which header() cannot do: it
// returns an empty value for both.
bool FakeBackend::RecordedRequest::hasHeader(const QByteArray& name) const {
    const QByteArray n = name.toLower();
    for (const auto& h : headers) {
        if (h.first == n) return true;
    }
    return false;
}

// Looks a parameter up wherever the client put it: the query string first, then the top level of a
// JSON object body. A key that is absent, null, an array or an object comes back as a null string.
QString FakeBackend::RecordedRequest::parameter(const QString& key) const {
    if (query.hasQueryItem(key)) return queryValue(key);
    if (!json || !json->isObject()) return {};
    const QJsonValue value = json->toObject().value(key);
    if (value.isString()) return value.toString();
    // Seventeen significant digits are enough to tell any two doubles apart, and they keep large
    // whole numbers readable: 1700000000000 stays as it is, where the default six digits would
    // give 1.7e+12.
    if (value.isDouble()) return QString::number(value.toDouble(), 'g', 17);
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

QByteArray FakeBackend::RecordedRequest::header(const QByteArray& name) const {
    const QByteArray n = name.toLower();
    for (const auto& h : headers) {
        if (h.first == n) return h.second;
    }
    return {};
}

namespace {
// The backends alive in this test program (all on the main thread).
QList<FakeBackend*>& liveBackends() {
    // Plain pointers, added by both constructors and removed by the destructor, so keptBackPaths()
    // can look across all backends without being handed one.
    static QList<FakeBackend*> backends;
    return backends;
}
} // namespace

FakeBackend::FakeBackend() : m_server(std::make_unique<FakeBackendServer>(this)) {
    // Port 0 lets the system choose a free port, so several backends or test programs can run side
    // by side. The addresses built by baseUrl() and fileUrl() depend on the port returned here.
    m_port = m_server->listen(QHostAddress::LocalHost, 0);
    liveBackends().append(this);
}

// For a server that already listens elsewhere on this port: no server is started here, and only
// the addresses and install() make use of the port.
FakeBackend::FakeBackend(quint16 servedElsewhereOn) : m_port(servedElsewhereOn) { liveBackends().append(this); }

FakeBackend::~FakeBackend() {
    liveBackends().removeAll(this);
    // Done whether or not install() was called on this backend. Where two backends live at once,
    // the end of one therefore also undoes the configuration the other installed.
    BackendConfiguration::resetToDefaults();
}

// Lists the requests whose answer is being withheld or slowed on purpose, so that a test can tell
// them from answers merely under way. A connection the client has given up no longer counts, and a
// path appears once for each open connection that asked for it.
QStringList FakeBackend::keptBackPaths() {
    QStringList paths;
    for (FakeBackend* backend : liveBackends()) {
        for (const auto& [socket, path] : std::as_const(backend->m_keptBack)) {
            if (socket && socket->state() == QAbstractSocket::ConnectedState) paths.append(path);
        }
    }
    return paths;
}

void FakeBackend::keepBack(QTcpSocket* socket, bool kept) {
    // Any earlier entry for this socket goes first, so it is listed at most once however often
    // answer() runs for it. Entries whose socket has been deleted are swept out in the same pass.
    m_keptBack.removeIf([socket](const auto& entry) { return !entry.first || entry.first.data() == socket; });
    if (kept) m_keptBack.append({QPointer<QTcpSocket>(socket), socket->property(kSocketPathProperty).toString()});
}

QUrl FakeBackend::baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/apis").arg(m_port)); }

QUrl FakeBackend::fileUrl(const QString& name) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/files/%2").arg(m_port).arg(name));
}

// Sends every service address of the application to this backend. The transfer limit matters most
// to tests of unanswered requests, since there the client's own limit is what ends the wait.
void FakeBackend::install(int transferTimeoutMs) const {
    BackendConfiguration c = BackendConfiguration::allAt(baseUrl());
    c.transferTimeout = std::chrono::milliseconds(transferTimeoutMs);
    BackendConfiguration::setCurrent(c);
}

// Keeps each route's list in a fixed order: one-time replies first, then at most one standing
// reply. One-time replies go in at the front, so the newest is served first. With A standing, then
// B and C set as one-time, the list is C, B, A: the route answers C, then B, then A from there on.
// A new standing reply replaces A but leaves B and C waiting.
void FakeBackend::setReply(const QString& path, Reply reply) {
    QList<Reply>& list = m_replies[path];
    if (!reply.once) list.erase(std::remove_if(list.begin(), list.end(), [](const Reply& r) { return !r.once; }), list.end());
    if (reply.once) list.prepend(reply);
    else list.append(reply);
}

// Builds the service's usual JSON wrapper. A null message leaves the key out while an empty one is
// sent as an empty string, and a missing result differs from a JSON null in the same way. The code
// and the HTTP status are independent, so a refusal can travel on a successful status.
FakeBackend::Reply FakeBackend::envelope(qint64 code, const QString& message, const std::optional<QJsonValue>& result, int status) {
    QJsonObject o{{QStringLiteral("code"), code}};
    if (!message.isNull()) o.insert(QStringLiteral("message"), message);
    if (result) o.insert(QStringLiteral("result"), *result);
    Reply r;
    r.status = status;
    r.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
    return r;
}

void FakeBackend::setEnvelope(const QString& path, qint64 code, const QString& message,
                              const std::optional<QJsonValue>& result, int status) {
    setReply(path, envelope(code, message, result, status));
}

// One responder per route; a second replaces the first. It is asked before the scripted replies,
// and when it returns nothing the request falls through to them.
void FakeBackend::setResponder(const QString& path, Responder responder) { m_responders.insert(path, std::move(responder)); }

// Returns the routes to their built-in answers. Replies already held, added files, markers and the
// failing or holding switches stay as they are.
void FakeBackend::clearReplies() {
    m_replies.clear();
    m_responders.clear();
}

void FakeBackend::releaseHeld() {
    // Copied and cleared before anything is answered, so the list is not being walked while
    // answering could add to it.
    const auto held = m_held;
    m_held.clear();
    for (auto [socket, reply] : held) {
        // Without this, answer() would put the reply straight back on the held list. A delay set
        // on the reply still applies and starts counting now.
        reply.hold = false;
        answer(socket, reply);
    }
}

// Drops the replies that were held and sends each waiting client the same refusal that the failing
// mode gives. Later requests are not affected.
void FakeBackend::failHeld() {
    const auto held = m_held;
    m_held.clear();
    for (const auto& kept : held) answer(kept.first, envelope(40099, QStringLiteral("The service is busy. Try again later.")));
}

// Without a Content-Length the client cannot know the total size and learns of the end only when
// the connection closes, which suits tests of progress display. Adding a name again replaces its
// content.
void FakeBackend::addFile(const QString& name, const QByteArray& content, bool withContentLength) {
    m_files.insert(name, File{content, withContentLength});
}

std::optional<FakeBackend::RecordedRequest> FakeBackend::lastRequest(const QString& path) const {
    // Walks from the newest request back. An empty path matches whichever came last. Paths are
    // compared without their /apis prefix, and file downloads are not found here because they are
    // not recorded.
    for (auto it = m_requests.crbegin(); it != m_requests.crend(); ++it) {
        if (path.isEmpty() || it->path == path) return *it;
    }
    return std::nullopt;
}

// Returns Undefined for a route it does not know, which differs from the empty object of a route
// that succeeds with nothing to say. handle() relies on that difference to answer 404, so a new
// route needs an entry here unless a test scripts it.
QJsonValue FakeBackend::defaultResult(const QString& path) {
    static const QHash<QString, QJsonValue> results = [] {
        QHash<QString, QJsonValue> r;
        const QJsonValue empty = QJsonObject();
        const QJsonObject sendCode{{QStringLiteral("time"), 60}};
        // Names under .invalid are reserved and never resolve, so an address followed by mistake
        // reaches no real host.
        const QJsonObject doc{{QStringLiteral("url"), QStringLiteral("https://docs.invalid/doc")}, {QStringLiteral("longUpdateTime"), 1700000000000.0}};
        r.insert(QStringLiteral("/app/auth/loginByPassword"), sampleUser());
        r.insert(QStringLiteral("/app/auth/checkAccount"), empty);
        r.insert(QStringLiteral("/app/auth/sendRegCode"), sendCode);
        r.insert(QStringLiteral("/app/auth/register"), sampleUser());
        r.insert(QStringLiteral("/app/auth/sendLoginCode"), sendCode);
        r.insert(QStringLiteral("/app/auth/loginByCode"), sampleUser());
        r.insert(QStringLiteral("/app/feedback/add"), empty);
        r.insert(QStringLiteral("/app/user/addSerNum"), empty);
        r.insert(QStringLiteral("/app/user/delSerNum"), empty);
        r.insert(QStringLiteral("/app/user/updateUserData"), empty);
        r.insert(QStringLiteral("/app/user/sendUpdatePassCode"), sendCode);
        r.insert(QStringLiteral("/app/user/updatePass"), empty);
        QJsonObject article = doc;
        article.insert(QStringLiteral("name"), QStringLiteral("User Agreement"));
        r.insert(QStringLiteral("/app/homePage/sysArticle"), article);
        r.insert(QStringLiteral("/app/homePage/v2/deviceInfoList"),
                 QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("p-1")},
                                        {QStringLiteral("productName"), QStringLiteral("Parlon3")},
                                        {QStringLiteral("productType"), QStringLiteral("11")},
                                        {QStringLiteral("bdAddr"), QStringLiteral("A1:B2:C3:D4:E5:F6")},
                                        {QStringLiteral("firmwareVersion"), 1.5}}});
        // This route's result is a bare string and not an object. Code that walks the results,
        // such as scriptSecrets(), has to allow for both shapes.
        r.insert(QStringLiteral("/app/document/salesforce/url"), QStringLiteral("https://support.invalid/chat"));
        r.insert(QStringLiteral("/app/homePage/sysUrl"), doc);
        r.insert(QStringLiteral("/app/homePage/sysHelp"), doc);
        r.insert(QStringLiteral("/app/promptTone/list"),
                 // As the backend sends them: "lang" is the name the user reads, "name" the pack's own.
                 QJsonArray{QJsonObject{{QStringLiteral("lang"), QStringLiteral("English")},
                                        {QStringLiteral("code"), QStringLiteral("0")},
                                        {QStringLiteral("url"), QStringLiteral("https://files.invalid/tone.bin")},
                                        {QStringLiteral("name"), QStringLiteral("tone_en_US")},
                                        {QStringLiteral("fileLength"), 2048.0}},
                            QJsonObject{{QStringLiteral("lang"), QStringLiteral("Deutsch")},
                                        {QStringLiteral("code"), QStringLiteral("5")},
                                        {QStringLiteral("url"), QStringLiteral("https://files.invalid/tone-de.bin")},
                                        {QStringLiteral("name"), QStringLiteral("tone_de_DE")},
                                        {QStringLiteral("fileLength"), 2048.0}}});
        r.insert(QStringLiteral("/app/firmware/latest"), sampleUpdateInfo());
        r.insert(QStringLiteral("/app/firmware/beta/exist"), true);
        r.insert(QStringLiteral("/app/firmware/beta/latest"), sampleUpdateInfo());
        r.insert(QStringLiteral("/app/document/compliance/detail"),
                 QJsonObject{{QStringLiteral("url"), QStringLiteral("https://docs.invalid/ce.pdf")}, {QStringLiteral("productType"), 11}});
        r.insert(QStringLiteral("/app/feedback/screenshot/upload/batch"), QJsonArray{QStringLiteral("img-1"), QStringLiteral("img-2")});
        r.insert(QStringLiteral("/app/feedback/log/upload/single"), QStringLiteral("log-1"));
        r.insert(QStringLiteral("/app/user/userData"), sampleUser());
        r.insert(QStringLiteral("/app/user/serNumList"),
                 QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("sn-1")},
                                        {QStringLiteral("sn"), QStringLiteral("SN0001")},
                                        {QStringLiteral("updateTime"), QStringLiteral("2026-01-01")},
                                        {QStringLiteral("createTime"), QStringLiteral("2026-01-01")}}});
        r.insert(QStringLiteral("/app/user/logout"), empty);
        r.insert(QStringLiteral("/app/user/delUser"), empty);
        r.insert(QStringLiteral("/app/homePage/pcVersion"), sampleUpdateInfo());
        r.insert(QStringLiteral("/app/survey/latest"),
                 QJsonObject{{QStringLiteral("url"), QStringLiteral("https://survey.invalid/s")}, {QStringLiteral("updateTime"), QStringLiteral("2026-01-01")}});
        return r;
    }();
    return results.value(path, QJsonValue(QJsonValue::Undefined));
}

// Gives an unknown route a success wrapper without a result. handle() checks for that case itself
// and replaces the body.
QByteArray FakeBackend::defaultEnvelope(const QString& path) {
    QJsonObject o{{QStringLiteral("code"), 0}, {QStringLiteral("message"), QStringLiteral("success")}};
    const QJsonValue result = defaultResult(path);
    if (!result.isUndefined()) o.insert(QStringLiteral("result"), result);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Takes one request from arrival to answer. The order of the steps is the rule here: the request
// is recorded before a reply is chosen, markers are added to the chosen reply, and the failing,
// session and holding switches come last so that they win over anything scripted.
bool FakeBackend::handle(const QByteArray& method, const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers,
                         const QByteArray& body, QTcpSocket* socket) {
    QString fullPath = url.path();
    // A marked address's own segment is no part of the route it names.
    if (m_markers) fullPath.remove(QLatin1Char('/') + m_markers->pathSegment());
    // The connection carries its request's path and lets it go with itself: a client that opens
    // many connections over a long test does not make the server's memory grow.
    socket->setProperty(kSocketPathProperty, fullPath);
    // Seven is the length of "/files/", so "/files/fw.bin" asks for "fw.bin". Downloads are served
    // at once, untouched by scripted replies, failing, holding or an ended session.
    if (fullPath.startsWith(QLatin1String("/files/"))) {
        serveFile(socket, fullPath.mid(7));
        return true;
    }
    RecordedRequest rec;
    rec.method = method;
    // Only five characters are cut, which keeps the slash: "/apis/app/user/logout" is recorded as
    // "/app/user/logout", the form that tests script and look up.
    rec.path = fullPath.startsWith(QLatin1String("/apis/")) ? fullPath.mid(5) : fullPath;
    rec.rawQuery = url.query(QUrl::FullyEncoded);
    rec.query = QUrlQuery(url);
    rec.headers = headers;
    rec.body = body;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // The json field stays unset for an empty or unparsable body, so a test can tell that from an
    // empty object.
    if (!body.isEmpty() && error.error == QJsonParseError::NoError) {
        rec.json = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    }
    if (rec.header("content-type").startsWith("multipart/")) rec.parts = parseMultipart(rec.header("content-type"), body);
    // Recorded before the answer is chosen, so a request that is later refused, held or never
    // answered still counts, and a responder can already find it through lastRequest().
    m_requests.append(rec);

    Reply reply;
    std::optional<Reply> computed;
    if (const qsizetype refusal = m_markers ? m_refusedOnce.indexOf(rec.path) : -1; refusal >= 0) {
        // The entry is blanked and not removed, because an entry's position picks the kind of
        // refusal and its code, and removing one would shift the rest. Position 3 gives code
        // 40003, position 4 gives a 502 page, and position 5 gives code 50005 with HTTP status
        // 500. A path listed twice is refused twice.
        m_refusedOnce[refusal].clear();
        switch (refusal % 3) {
        case 0: computed = envelope(40000 + refusal, {}, QJsonArray{m_markers->word(4), m_markers->longNumberValue()}); break;
        case 1:
            // The body is left empty here; marked() sees the HTML type and fills in a whole page.
            computed = Reply();
            computed->status = 502;
            computed->contentType = "text/html";
            break;
        default: computed = envelope(50000 + refusal, {}, m_markers->harmlessKeys(), 500); break;
        }
    } else if (const Responder responder = m_responders.value(rec.path)) {
        computed = responder(rec);
    }
    // Looked up only after the responder has run, since a responder may itself script replies for
    // this route.
    QList<Reply>& scripted = m_replies[rec.path];
    if (computed) {
        reply = *computed;
    } else if (!scripted.isEmpty()) {
        reply = scripted.first();
        if (reply.once) scripted.removeFirst();
    } else {
        reply.body = defaultEnvelope(rec.path);
        if (defaultResult(rec.path).isUndefined()) {
            reply.status = 404;
            reply.contentType = "text/html";
            reply.body = "<html><body><h1>404 Not Found</h1></body></html>";
        }
    }
    // Comes before the switches below, so the refusals of the failing mode and the session end
    // replies go out without markers.
    if (m_markers) reply = marked(reply);
    // Holding takes precedence over failing: while everything is held, a request waits with its
    // normal reply, and the test decides later through releaseHeld() or failHeld().
    if (m_failing && !m_holdingEverything) {
        if (!m_failedPaths.contains(rec.path)) m_failedPaths.append(rec.path);
        if (*m_failing == Failure::refused) {
            reply = envelope(40099, QStringLiteral("The service is busy. Try again later."));
        } else {
            // Never answered: the client ends it at its transfer limit. Not kept back on purpose,
            // so a test waits for the client to give up as for any answer under way.
            keepBack(socket, false);
            return true;
        }
    }
    // Replaces whatever was chosen, a failing mode refusal included. Unless every request is to
    // end the session, the first one to get here uses it up. A request left unanswered above has
    // already returned and does not.
    if (m_sessionEnd) {
        reply = sessionEndReply(*m_sessionEnd);
        if (!m_sessionEndsEvery) m_sessionEnd.reset();
    }
    if (m_holdingEverything) reply.hold = true;
    answer(QPointer<QTcpSocket>(socket), reply);
    return true;
}

// The service can report an expired session in two ways, and a client has to recognise both: code
// 10000 inside the wrapper, or 401 as both the code and the HTTP status.
FakeBackend::Reply FakeBackend::sessionEndReply(SessionEnd how) {
    return how == SessionEnd::code10000 ? envelope(10000, tokenExpiredMessage) : envelope(401, tokenExpiredMessage, std::nullopt, 401);
}

// Only the routes under /app/user/ are expected to carry a token. An empty token counts as
// missing, and a path is listed once per offending request.
QStringList FakeBackend::requestsWithoutToken() const {
    QStringList paths;
    for (const RecordedRequest& r : m_requests) {
        if (r.path.startsWith(QLatin1String("/app/user/")) && r.header("token").isEmpty()) paths << r.path;
    }
    return paths;
}

// Writes a reply or puts it off. It runs again for the same socket when a hold is released or a
// delay ends, and each run updates the kept-back list, so a reply finally sent in full drops off
// it. The client may have gone in the meantime, in which case there is nothing to do.
void FakeBackend::answer(QPointer<QTcpSocket> socket, const Reply& reply) {
    if (!socket) return;
    // A slow answer is the test's wish; one written in full goes out now.
    keepBack(socket, reply.hold || reply.delayMs > 0 || reply.endless || reply.chunkCount > 1);
    // Checked before the delay, so a reply with both waits for its release first and serves its
    // delay afterwards.
    if (reply.hold) {
        m_held.append({socket, reply});
        return;
    }
    if (reply.delayMs > 0) {
        Reply later = reply;
        // Cleared in the copy, or the second run would start the same delay again and never send
        // anything.
        later.delayMs = 0;
        QTimer::singleShot(reply.delayMs, this, [this, socket, later]() { answer(socket, later); });
        return;
    }
    if (reply.dropConnection) {
        // The connection is cut before a single byte of the answer, so the client sees a network
        // error and not an HTTP status.
        socket->abort();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + statusText(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty()) head += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    if (reply.endless) {
        // No Content-Length is sent, so the client has no total to stop at and must end the
        // transfer itself.
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        streamEndless(this, socket, reply.body.isEmpty() ? QByteArray(64 * 1024, '\x5A') : reply.body, reply.chunkIntervalMs);
        return;
    }
    // Counts of one, zero or less all mean a reply in one piece, which also keeps the division
    // below from ever dividing by zero.
    if (reply.chunkCount <= 1) {
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
        socket->write(head + reply.body);
        socket->disconnectFromHost();
        return;
    }
    // Streamed: the body ends when the connection closes.
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    // Rounded up so that no bytes are left over: 10 bytes in 4 chunks gives a step of 3 and pieces
    // of 3, 3, 3 and 1. A short body can run out early: 5 bytes in 4 chunks gives 2, 2, 1 and an
    // empty piece, which writes nothing but still takes its interval before the connection closes.
    const qsizetype step = (reply.body.size() + reply.chunkCount - 1) / reply.chunkCount; // bytes per chunk
    auto chunks = std::make_shared<QList<QByteArray>>();
    for (int i = 0; i < reply.chunkCount; ++i) chunks->append(reply.body.mid(i * step, step));
    streamChunk(this, socket, chunks, 0, reply.chunkIntervalMs);
}

// The name must match the one given to addFile() exactly. An unknown one gets a complete 404
// answer, whose length of 9 is that of the text "Not Found" and has to change along with it.
void FakeBackend::serveFile(QTcpSocket* socket, const QString& name) {
    const auto it = m_files.constFind(name);
    if (it == m_files.constEnd()) {
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 9\r\nConnection: close\r\n\r\nNot Found");
        socket->disconnectFromHost();
        return;
    }
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
    if (it->withContentLength) head += "Content-Length: " + QByteArray::number(it->content.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head + it->content);
    socket->disconnectFromHost();
}

QString FakeBackend::withSecrets(const QUrl& url) {
    QUrl out = url;
    out.setUserInfo(secretUserInfo);
    // Replaces any query the address already had.
    out.setQuery(secretQuery);
    return out.toString(QUrl::FullyEncoded);
}

// Scripts answers full of made-up secrets, so that a test can check where they turn up afterwards.
// Addresses are changed through standing replies and refusals are given by responders, so
// clearReplies() removes both.
void FakeBackend::scriptSecrets() {
    // Every document-like answer: its "url" (and every pack's) with the secrets.
    for (const char* path : {"/app/homePage/sysArticle", "/app/homePage/sysUrl", "/app/homePage/sysHelp",
                             "/app/survey/latest", "/app/document/compliance/detail", "/app/document/salesforce/url",
                             "/app/promptTone/list"}) {
        QJsonValue result = defaultResult(QString::fromLatin1(path));
        const auto secretUrl = [](QJsonObject o) {
            if (o.contains(QStringLiteral("url"))) o.insert(QStringLiteral("url"), withSecrets(QUrl(o.value(QStringLiteral("url")).toString())));
            return o;
        };
        if (result.isString()) {
            result = withSecrets(QUrl(result.toString()));
        } else if (result.isObject()) {
            result = secretUrl(result.toObject());
        } else if (result.isArray()) {
            QJsonArray packs;
            for (const QJsonValue& pack : result.toArray()) packs.append(secretUrl(pack.toObject()));
            result = packs;
        }
        setEnvelope(QString::fromLatin1(path), 0, QStringLiteral("success"), result);
    }
    // Replaces the reply the loop above has just set for this route, so it must stay after the
    // loop.
    setEnvelope(QStringLiteral("/app/survey/latest"), 0, QStringLiteral("success"),
                QJsonObject{{QStringLiteral("url"), secretSurveyAddress}, {QStringLiteral("updateTime"), QStringLiteral("2026-01-01")}});
    // The beta code entry is offered, so that a code can be typed and refused.
    setEnvelope(QStringLiteral("/app/firmware/beta/exist"), 0, QStringLiteral("success"), QJsonValue(true));
    // Refusals that echo the request's own secrets and hand out an address with the scenario's.
    const QString help = withSecrets(QUrl(QStringLiteral("https://help.invalid/status")));
    // Makes a route refuse with a message built from the request itself, such as "Log upload
    // refused (token T); see" and the help address. The key is mentioned only when the request
    // carried one, in its query or in its JSON body.
    const auto refuse = [this, help](const QString& path, qint64 code, const QString& what) {
        setResponder(path, [code, what, help](const RecordedRequest& request) -> std::optional<Reply> {
            QString message = what + QStringLiteral(" (token %1").arg(QString::fromUtf8(request.header("token")));
            const QString key = request.parameter(QStringLiteral("secretKey"));
            if (!key.isEmpty()) message += QStringLiteral(", key %1").arg(key);
            message += QStringLiteral("); see ") + help;
            // Spreads made-up secrets over many key names. The last entry is the counterexample:
            // "shipping" contains the letters "pin" but is an ordinary key, so a filter that
            // matches too loosely shows itself by hiding its value.
            QJsonObject echoed{{QStringLiteral("hint"), secretHints},
                               {QStringLiteral("x-api-key"), QStringLiteral("simkey-xapi")},
                               {QStringLiteral("api-key"), QStringLiteral("simkey-api")},
                               {QStringLiteral("access-key"), QStringLiteral("simkey-access")},
                               {QStringLiteral("private-key"), QStringLiteral("simkey-private")},
                               {QStringLiteral("bearer"), QStringLiteral("simbearer")},
                               {QStringLiteral("jwt"), QStringLiteral("simjwt")},
                               {QStringLiteral("passphrase"), QStringLiteral("simphrase")},
                               {QStringLiteral("pin"), QStringLiteral("simpin")},
                               {QStringLiteral("otp"), QStringLiteral("simotp")},
                               {QStringLiteral("login"), QStringLiteral("simlogin@mail.invalid")},
                               {QStringLiteral("shipping"), QStringLiteral("kept-shipping")}};
            if (!request.rawQuery.isEmpty()) {
                // Both values go in through a single arg() call. The query is percent-encoded, and
                // with chained calls a sequence such as %20 in text already inserted could be
                // taken for a place marker.
                echoed.insert(QStringLiteral("request"), QStringLiteral("GET /apis%1?%2 HTTP/1.1").arg(request.path, request.rawQuery));
            }
            // Gives the key a second time in its encoded form, where "a b" reads "a%20b", so that
            // looking for the plain text alone would miss it.
            if (!key.isEmpty()) echoed.insert(QStringLiteral("echo"), QStringLiteral("secretKey=") + QString::fromLatin1(QUrl::toPercentEncoding(key)));
            // Beside the envelope's own keys, so that the refusal reads as one whatever the route's result.
            Reply reply = envelope(code, message);
            QJsonObject body = QJsonDocument::fromJson(reply.body).object();
            body.insert(QStringLiteral("detail"), echoed);
            reply.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
            return reply;
        });
    };
    refuse(QStringLiteral("/app/firmware/beta/latest"), 30001, QStringLiteral("The beta code is not valid"));
    refuse(QStringLiteral("/app/feedback/screenshot/upload/batch"), 500, QStringLiteral("Screenshot upload refused"));
    refuse(QStringLiteral("/app/feedback/log/upload/single"), 500, QStringLiteral("Log upload refused"));
    refuse(QStringLiteral("/app/homePage/pcVersion"), 500, QStringLiteral("Version check refused"));
}

namespace {

bool isWebAddress(const QString& text) {
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

QString markedAddress(const LogMarkers& markers, const QString& address) {
    const QUrl url(address);
    // An address of this server is fetched: no host label of its own.
    const bool here = url.host() == QLatin1String("127.0.0.1") || url.host() == QLatin1String("localhost");
    return markers.markedAddress(url, !here);
}

// Walks a result of any depth and returns a marked copy. Web addresses, notes, mail addresses and
// version names change; numbers, booleans, nulls and other strings keep their values, so ids still
// match. Every object also gains the marker keys.
QJsonValue markedValue(const LogMarkers& markers, const QJsonValue& value, int variant) {
    if (value.isString()) return isWebAddress(value.toString()) ? QJsonValue(markedAddress(markers, value.toString())) : value;
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& item : value.toArray()) out.append(markedValue(markers, item, variant));
        return out;
    }
    if (!value.isObject()) return value;
    QJsonObject o = value.toObject();
    // A version name is changed only in an object that also offers a download address. There
    // "1.2.3" becomes "1.2.3+" and a marker word.
    const bool offer = !o.value(QStringLiteral("url")).toString().isEmpty();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString key = it.key();
        const QJsonValue v = it.value();
        if (key == QLatin1String("remark") || key == QLatin1String("updateDesc") || key == QLatin1String("notes") ||
            key == QLatin1String("desc")) {
            // Uses the variant after the one marked() puts in the message of the same reply, so
            // the two texts ask for different sentences.
            if (v.isString()) *it = v.toString() + QLatin1Char('\n') + markers.sentence(variant + 1);
        } else if (key == QLatin1String("email") && v.isString()) {
            *it = markers.email();
        } else if (key == QLatin1String("versionName") && v.isString() && offer) {
            *it = v.toString() + QLatin1Char('+') + markers.word(8);
        } else {
            *it = markedValue(markers, v, variant);
        }
    }
    // Added after the loop, so that the object does not grow while it is walked and the marker
    // values are not themselves marked again.
    const QJsonObject keyed = markers.keyedByMarkers();
    for (auto it = keyed.begin(); it != keyed.end(); ++it) o.insert(it.key(), it.value());
    return o;
}

} // namespace

// Keeps its own copy of the markers, so the caller's may go away. The order of the refused paths
// matters, because handle() derives the kind of refusal from the position.
void FakeBackend::markEverything(const LogMarkers& markers, const QStringList& refusedOnce) {
    m_markers = std::make_shared<const LogMarkers>(markers);
    m_refusedOnce = refusedOnce;
}

FakeBackend::Reply FakeBackend::marked(Reply reply) {
    // Counts every reply that passes through, including those returned unchanged below, so the
    // variant a reply gets depends on how many came before it.
    const int variant = m_markedReplies++;
    const QByteArray body = reply.body.trimmed();
    // An error status whose body is not a JSON object is treated as a web page too, whatever type
    // it claims. The status itself is kept.
    if (reply.contentType.startsWith("text/html") || (reply.status >= 400 && !body.startsWith('{'))) {
        reply.contentType = "text/html; charset=utf-8";
        reply.body = m_markers->htmlPage(reply.status);
        return reply;
    }
    if (!reply.contentType.contains("json")) return reply;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // Only JSON objects with a code count as the service's wrapper. Anything else, such as
    // deliberately broken JSON scripted by a test, goes out byte for byte.
    if (error.error != QJsonParseError::NoError || !doc.isObject() || !doc.object().contains(QStringLiteral("code"))) return reply;
    QJsonObject o = doc.object();
    o.insert(QStringLiteral("message"), m_markers->sentence(variant));
    for (const QJsonObject& extra : {m_markers->harmlessKeys(), m_markers->keyedByMarkers()}) {
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            // Existing keys win, so the additions cannot overwrite the code, the message or the
            // result the client acts on.
            if (!o.contains(it.key())) o.insert(it.key(), it.value());
        }
    }
    // A reply without a result stays without one, since for the client its absence can mean
    // something.
    if (o.contains(QStringLiteral("result"))) o.insert(QStringLiteral("result"), markedValue(*m_markers, o.value(QStringLiteral("result")), variant));
    reply.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
    return reply;
}
