/*
 * Holds the product records for a list view and turns each new list into the smallest change it
 * can tell the view. Record ids and serial numbers decide what counts as the same record, and what
 * the roles answer comes from these two fields alone. Pictures and the spoken text are worked out
 * from the serial number at each request, so nothing has to be kept in step with the records.
 */
#include "Controller/Account/View/RegisterListModel.h"

#include "Controller/Account/Model/AccountRules.h"
#include "Controller/Account/View/AccountStyle.h"

namespace {
// The same record: a reload may bring other times for it, never another id or serial number.
bool sameRecord(const SerialNumber& a, const SerialNumber& b) { return a.id == b.id && a.sn == b.sn; }
}  // namespace

RegisterListModel::RegisterListModel(QObject* parent) : QAbstractListModel(parent) {}

int RegisterListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_serialNumbers.size()); }

QVariant RegisterListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_serialNumbers.size()) return QVariant();
    const SerialNumber& record = m_serialNumbers[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return readingAt(index.row());
    case IdRole: return record.id;
    case SerialNumberRole: return record.sn;
    case CoverPictureRole:
    case NamePictureRole: {
        const auto pictures = AccountRules::registeredPictures(record.sn);
        // An empty string rather than an invalid value: the row painter tests for it and draws no
        // picture.
        if (!pictures) return QString();
        return role == CoverPictureRole ? pictures->cover : pictures->name;
    }
    default: return QVariant();
    }
}

QString RegisterListModel::readingAt(int row) const {
    if (row < 0 || row >= m_serialNumbers.size()) return QString();
    return readingOf(m_serialNumbers[row]);
}

QString RegisterListModel::readingOf(const SerialNumber& record) {
    const auto pictures = AccountRules::registeredPictures(record.sn);
    return AccountStyle::productReading(pictures ? pictures->name : QString(), record.sn);
}

std::optional<SerialNumber> RegisterListModel::serialNumberAt(int row) const {
    if (row < 0 || row >= m_serialNumbers.size()) return std::nullopt;
    return m_serialNumbers[row];
}

int RegisterListModel::rowOf(const QString& id) const {
    for (qsizetype i = 0; i < m_serialNumbers.size(); ++i) {
        if (m_serialNumbers[i].id == id) return int(i);
    }
    return -1;
}

// Compares the two lists from both ends. When the matching ends cover the whole shorter list, the
// difference is one run of rows, told as a removal or an insertion; anything else is a reset.
void RegisterListModel::setSerialNumbers(const QList<SerialNumber>& serialNumbers) {
    const qsizetype before = m_serialNumbers.size();
    const qsizetype after = serialNumbers.size();
    // Where the two lists part, from the front and from the back.
    qsizetype head = 0;
    while (head < before && head < after && sameRecord(m_serialNumbers[head], serialNumbers[head])) ++head;
    qsizetype tail = 0;
    // Stopping at the rows head has counted keeps equal records from being counted twice: from [A,
    // A] to [A], head is 1 and tail stays 0, so row 1 is removed.
    while (tail < before - head && tail < after - head &&
           sameRecord(m_serialNumbers[before - 1 - tail], serialNumbers[after - 1 - tail]))
        ++tail;
    // The new list is stored all the same, as its other fields may differ. No signal is needed,
    // because no role reads those fields.
    if (head + tail == before && head + tail == after) {
        m_serialNumbers = serialNumbers;
        return;
    }
    // From [A, B, C, D] to [A, C, D], head is 1 and tail is 2, so rows 1 to 4 - 2 - 1 = 1 go.
    if (head + tail == after && before > after) {
        // Records gone from one place: the others stay as they are.
        beginRemoveRows(QModelIndex(), int(head), int(before - tail - 1));
        m_serialNumbers = serialNumbers;
        endRemoveRows();
        return;
    }
    if (head + tail == before && after > before) {
        beginInsertRows(QModelIndex(), int(head), int(after - tail - 1));
        m_serialNumbers = serialNumbers;
        endInsertRows();
        return;
    }
    // A reset makes views drop their current row and selection, so whoever wants to keep them must
    // restore them afterwards.
    beginResetModel();
    m_serialNumbers = serialNumbers;
    endResetModel();
}
