#pragma once
#include "Controller/Account/Model/SerialNumber.h"

#include <QAbstractListModel>
#include <QList>
#include <optional>

// The registered products as a list's records, in the order the backend gave them. Each record
// reads as its product and serial number ("Parlon3, R480B2609317").
//
// A new list that is the old one less one record (a deletion, confirmed or reloaded) or the same
// records is told as that, so the records that stay keep their items (and a screen reader its
// names for them); any other list replaces the whole.
class RegisterListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        SerialNumberRole,
        // The pictures of the product (empty when the serial number names none).
        CoverPictureRole,
        NamePictureRole,
    };

    explicit RegisterListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const QList<SerialNumber>& serialNumbers() const { return m_serialNumbers; }
    void setSerialNumbers(const QList<SerialNumber>& serialNumbers);
    std::optional<SerialNumber> serialNumberAt(int row) const;
    // The row of the record with `id`; -1 when it is not in the list.
    int rowOf(const QString& id) const;

    // What the record at `row` reads as.
    QString readingAt(int row) const;
    // What `record` reads as: its product and serial number ("Parlon3, R480B2609317").
    static QString readingOf(const SerialNumber& record);

private:
    QList<SerialNumber> m_serialNumbers;
};
