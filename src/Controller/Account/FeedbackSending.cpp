/*
 * Carries one feedback from its confirmation to a single outcome. The screenshots and the logs run
 * as two independent branches, and both report to uploadsAnswered(), which lets the feedback
 * request go once neither branch has anything left to do. Callbacks hold only a weak pointer, so
 * the object lives as long as the owner keeps what start() returned, and letting go of it cancels
 * the work. The m_ended flag is the shared end mark: finish() and cancel() both set it, and
 * whichever comes first makes the other do nothing.
 */
#include "Controller/Account/FeedbackSending.h"

#include "Controller/AccountAuthenticate/Model/User.h"
#include "Extensions/NSImage.h"
#include "Extensions/StringLocalizable.h"
#include "Network/APIRetStruct.h"
#include "Network/EmptyEntity.h"
#include "Stability/Logger.h"
#include "common/GlobalVar.h"

// The constructor is private, so the object is made with new here, and m_self is set before any
// work starts because upload() and sendFeedback() take their weak pointers from it. The session is
// read once, at confirmation, so requests sent later still carry that one. A signed-out user
// leaves m_session empty.
std::shared_ptr<FeedbackSending> FeedbackSending::start(Content content, std::function<void(const Outcome&)> finished) {
    std::shared_ptr<FeedbackSending> sending(new FeedbackSending);
    sending->m_self = sending;
    sending->m_content = std::move(content);
    sending->m_finished = std::move(finished);
    if (User::isLogin()) sending->m_session = Network().session();
    const std::weak_ptr<FeedbackSending> weak = sending;

    // Screenshots: shrunk and encoded as JPEG on a worker thread, then sent as one request.
    if (sending->m_content.screenshots.isEmpty()) {
        // A branch with nothing to send counts as done from the start. Without this
        // uploadsAnswered() would wait for it forever.
        sending->m_images.done = true;
    } else {
        // Set before the work is handed over, since the callback clears the flag through
        // uploadImages().
        sending->m_shrinkingUnderWay = true;
        NSImage::compressedJpegsForUpload(sending->m_content.screenshots, [weak](const QList<QByteArray>& images) {
            if (const auto self = weak.lock(); self && !self->m_ended) self->uploadImages(images);
        });
    }
    // Logs: packed on a worker thread, so the window stays responsive while the zip is built.
    if (!sending->m_content.sendLog) {
        sending->m_logs.done = true;
    } else {
        sending->m_packingUnderWay = true;
        sending->m_packing = LogManager::getLogZipData([weak](std::optional<QByteArray> zip) {
            const auto self = weak.lock();
            if (!self || self->m_ended) return;
            self->m_packingUnderWay = false;
            // No archive, or one of at most 7 bytes, ends the branch without an error: m_logFileId
            // stays empty and the feedback goes without logs. An archive of 8 bytes is uploaded.
            if (!zip || zip->size() <= 7) {
                self->m_logs.done = true;
                self->uploadsAnswered();
                return;
            }
            self->uploadLogs(*zip);
        });
    }
    // Nothing to upload: the feedback goes at once.
    sending->uploadsAnswered();
    return sending;
}

// Works on its own copy of the route. Without a session the route goes back unchanged.
Route FeedbackSending::inItsSession(Route route) const {
    if (m_session) route.inSession(*m_session);
    return route;
}

// Shared by both branches: `which` selects m_images or m_logs, and `keep` stores the result in the
// field the feedback request reads later. `noResult` is the error recorded when the backend
// answers without a result.
template <typename Result>
void FeedbackSending::upload(Upload FeedbackSending::*which, const Route& route, const QString& noResult,
                             std::function<void(FeedbackSending&, const Result&)> keep) {
    (this->*which).underWay = true;
    const std::weak_ptr<FeedbackSending> weak = m_self;
    // Answered either way, the upload is done; the feedback goes once both are.
    auto done = [weak, which](const std::function<void(FeedbackSending&, Upload&)>& take) {
        // The lock also keeps the object alive for the rest of this call, even if the outcome
        // makes the owner drop its pointer.
        const auto self = weak.lock();
        if (!self) return;
        Upload& upload = (*self).*which;
        upload.underWay = false;
        upload.done = true;
        // The result or error must be stored before uploadsAnswered() runs, because that call may
        // send the feedback at once with the stored ids.
        take(*self, upload);
        self->uploadsAnswered();
    };
    (this->*which).request = Network().route<APIRetStruct<Result>>(
        inItsSession(route),
        [done, keep, noResult](const APIRetStruct<Result>& reply) {
            done([&](FeedbackSending& self, Upload& upload) {
                // A reply that arrives without a result counts as a failed upload, just like a
                // network error.
                if (reply.result) keep(self, *reply.result);
                else upload.error = noResult;
            });
        },
        [done](const NetworkError& error) {
            done([&](FeedbackSending&, Upload& upload) { upload.error = error.descriptionForLog(); });
        });
}

// From here the upload's own underWay flag takes over from the shrinking flag, so cancel() names
// the right stage.
void FeedbackSending::uploadImages(const QList<QByteArray>& images) {
    m_shrinkingUnderWay = false;
    upload<QStringList>(&FeedbackSending::m_images, Route::uploadImages(images), QStringLiteral("图片上传返回结果为空"),
                        [](FeedbackSending& self, const QStringList& ids) { self.m_screenshotIds = ids; });
}

void FeedbackSending::uploadLogs(const QByteArray& zip) {
    upload<QString>(&FeedbackSending::m_logs, Route::uploadLogs(zip), QStringLiteral("日志上传返回结果为空"),
                    [](FeedbackSending& self, const QString& id) { self.m_logFileId = id; });
}

// The gate before the feedback request, called at the end of start() and whenever a branch
// completes. With logs but no screenshots, the call from start() returns because m_logs.done is
// still false, and the one after the log upload's answer passes.
void FeedbackSending::uploadsAnswered() {
    if (m_ended || !m_images.done || !m_logs.done) return;
    if (m_images.error) Logger::error(QStringLiteral("图片上传失败: ") + *m_images.error);
    if (m_logs.error) Logger::error(QStringLiteral("日志上传失败: ") + *m_logs.error);
    // One failed upload is enough to hold the feedback back. Both errors are logged, but the user
    // sees a single text, the image one if both failed.
    if (m_images.error || m_logs.error) {
        finish({false, localizable(m_images.error ? QStringLiteral("Image upload failed") : QStringLiteral("Log upload failed"))});
        return;
    }
    sendFeedback();
}

void FeedbackSending::sendFeedback() {
    const auto region = GlobalVar::shareInstance().selectedRegion();
    const std::optional<QString> countryId = region ? std::optional<QString>(region->value) : std::nullopt;
    QString phone;
    QString email;
    switch (m_content.accountType) {
    case AccountType::phone: phone = m_content.contact; break;
    case AccountType::email: email = m_content.contact; break;
    case AccountType::none:
        // Without a region the form could not say which kind of contact it asked for, and the
        // backend would file it under the wrong one: it goes out as neither.
        break;
    }
    // An empty text is passed as absent. For a phone contact the phone is filled and the e-mail is
    // absent, and for AccountType::none both are.
    auto nonEmpty = [](const QString& text) { return text.isEmpty() ? std::nullopt : std::optional<QString>(text); };
    m_feedbackUnderWay = true;
    const std::weak_ptr<FeedbackSending> weak = m_self;
    m_feedbackRequest = Network().route<APIRetStruct<EmptyEntity>>(
        inItsSession(Route::feedback(countryId, m_content.name, m_content.content, nonEmpty(phone), nonEmpty(email),
                                     nonEmpty(m_content.productName), m_logFileId, m_screenshotIds)),
        [weak](const APIRetStruct<EmptyEntity>&) {
            if (const auto self = weak.lock()) self->finish({true, {}});
        },
        [weak](const NetworkError& error) {
            // The outcome falls back to a general text when the error brings no description, so
            // the user is not shown a blank message.
            const QString reason = error.errorDescription();
            if (const auto self = weak.lock()) self->finish({false, reason.isEmpty() ? localizable(QStringLiteral("Submission failed")) : reason});
        });
}

// m_ended is set before the callback runs. The callback may release the owner's pointer, and the
// destructor's cancel() must then find the feedback already ended.
void FeedbackSending::finish(const Outcome& outcome) {
    if (m_ended) return;
    m_ended = true;
    m_feedbackUnderWay = false;
    if (m_finished) m_finished(outcome);
}

// Also runs from the destructor, where it returns at once if the outcome was already told.
// `finished` is not called from here.
void FeedbackSending::cancel() {
    if (m_ended) return;
    m_ended = true;
    QStringList stopped;
    if (m_packingUnderWay) stopped << QStringLiteral("packing the logs");
    if (m_shrinkingUnderWay) stopped << QStringLiteral("shrinking the screenshots");
    if (m_images.underWay) stopped << QStringLiteral("uploading the screenshots");
    if (m_logs.underWay) stopped << QStringLiteral("uploading the logs");
    if (m_feedbackUnderWay) stopped << QStringLiteral("sending the feedback");
    // The shrinking has no handle to cancel. Its images are dropped in start()'s callback, which
    // checks m_ended.
    m_packing.cancel();
    m_images.request.cancel();
    m_logs.request.cancel();
    m_feedbackRequest.cancel();
    Logger::info(QStringLiteral("The feedback was cancelled; nothing more of it is sent. Stopped: ") +
                 (stopped.isEmpty() ? QStringLiteral("nothing was under way") : stopped.join(QStringLiteral(", "))));
}
