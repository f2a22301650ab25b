/*
 * Records the outcome of a repeated test as tagged text lines and shows them in a one-column
 * table. A series runs through start, then addResult for its results, then stop, all on the one
 * object that share() returns. addResult and stop hand the whole list to resultListChange, which
 * the window sets to a function that refills its table. The first four characters of a line carry
 * the outcome: rowFailed reads them for the colour and rowText cuts them off for display.
 */
#include "DeviceCenter/Developer/UpdateDebugManager.h"

#include "DeviceCenter/Developer/DeveloperAlert.h"
#include "Platform/UserDefaults.h"

#include <QHeaderView>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>

namespace {
// Starts with the same four-character tag as a result line, so rowText strips it cleanly and the
// row is drawn white, not red.
const QString kClosingLine = QStringLiteral("succ本轮测试已结束");
}

// Allocated once and not deleted, so the reference stays valid even while other static objects are
// destroyed at exit.
UpdateDebugManager& UpdateDebugManager::share() {
    static UpdateDebugManager* manager = new UpdateDebugManager();
    return *manager;
}

void UpdateDebugManager::setIsStartTestting(bool on) {
    m_isStartTestting = on;
    if (startTesttingChange) startTesttingChange();
}

void UpdateDebugManager::start() {
    resultList.clear();
    // The typed count is copied here, so editing the field during a series changes only the next
    // one.
    totalCount = m_inputCount;
    updateCount = 1;
}

void UpdateDebugManager::stop() {
    // The closing line is appended and published before the switch goes off, so
    // startTesttingChange already finds the complete list.
    resultList << kClosingLine;
    if (resultListChange) resultListChange(resultList);
    setIsStartTestting(false);
}

void UpdateDebugManager::addResult(bool success, const QDateTime& startDate, const QDateTime& endDate) {
    const QString pattern = QStringLiteral("HH:mm:ss");
    // Whole seconds, with the fraction dropped; if either date is invalid the duration is 0. For
    // example, 125900 ms gives 125, shown as 2m5s.
    const qint64 duration = startDate.isValid() && endDate.isValid() ? startDate.msecsTo(endDate) / 1000 : 0;
    const QString line = QStringLiteral("%1 %2: %3 ~ %4  Time: %5m%6s")
                             .arg(success ? QStringLiteral("succ") : QStringLiteral("fail"))
                             .arg(resultList.size() + 1)
                             .arg(startDate.toString(pattern), endDate.toString(pattern))
                             .arg(duration / 60)
                             .arg(duration % 60);
    resultList << line;
    if (resultListChange) resultListChange(resultList);
}

bool UpdateDebugManager::isTestLoopUpdate() const {
    const qint64 mode = Platform::UserDefaults::standard().integer(QString::fromLatin1(kUpdateDebugKey));
    return (mode == 2 || mode == 3) && m_isStartTestting;
}

void UpdateDebugManager::controlTextDidChange(const QString& text) {
    // The whole text is the count: digits with an optional sign and nothing else, not even a blank
    // (QString::toInt alone would let surrounding white space through).
    static const QRegularExpression whole(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    if (!whole.match(text).hasMatch()) return;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // Digits beyond the 64-bit range pass the pattern but fail the conversion, so the earlier
    // count stays. Zero and negative numbers are accepted.
    if (ok) m_inputCount = value;
}

QString UpdateDebugManager::rowText(const QString& line) { return line.mid(4); }

bool UpdateDebugManager::rowFailed(const QString& line) { return line.left(4) == QLatin1String("fail"); }

namespace {

void fillTable(QTableWidget* table, const QStringList& lines) {
    table->setRowCount(static_cast<int>(lines.size()));
    for (int row = 0; row < lines.size(); ++row) {
        // Every row gets a new item on each refill; setItem takes ownership of it and deletes the
        // one it replaces.
        auto* item = new QTableWidgetItem(UpdateDebugManager::rowText(lines[row]));
        item->setForeground(UpdateDebugManager::rowFailed(lines[row]) ? QColor(Qt::red) : QColor(Qt::white));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        table->setItem(row, 0, item);
        table->setRowHeight(row, 24);
    }
}

} // namespace

QWidget* showUpdateDebugResultViewAsWindow() {
    auto& manager = UpdateDebugManager::share();
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QStringLiteral("UpdateTestViewer"));
    window->setWindowTitle(QStringLiteral("Update Test Viewer"));
    window->resize(800, 400);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* table = new QTableWidget(window);
    table->setObjectName(QStringLiteral("log"));
    table->setColumnCount(1);
    // The count as it stands when the window opens.
    auto* header = new QTableWidgetItem(QStringLiteral("本轮测试总次数：%1").arg(manager.totalCount));
    QFont headerFont = header->font();
    headerFont.setPixelSize(14);
    header->setFont(headerFont);
    table->setHorizontalHeaderItem(0, header);
    table->setColumnWidth(0, 780);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->setShowGrid(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table);
    fillTable(table, manager.resultList);
    // Only the newest window follows the recorder.
    QPointer<QTableWidget> weakTable(table);
    // The callback stays installed after the window closes and deletes its table. The QPointer is
    // null by then, so later results skip the refill.
    manager.resultListChange = [weakTable](const QStringList& lines) {
        if (weakTable) fillTable(weakTable, lines);
    };
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}
