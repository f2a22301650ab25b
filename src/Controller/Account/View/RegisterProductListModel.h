#pragma once
#include "Controller/Device/Manager/Product.h"

#include <QAbstractListModel>
#include <QList>
#include <memory>

// The candidate products of the registration sheet as a list's records. The product records are
// shared with the sheet: ticking one (its check state) marks the sheet's record. A product that can
// be registered (not registered yet, with a serial number) is checkable; the others read their
// status ("Registered", "No serial number") as their description.
class RegisterProductListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        SerialNumberRole = Qt::UserRole + 1,
        CoverPictureRole,
        NamePictureRole,
        // The status shown in place of the box; empty for a product that can be registered.
        StatusRole,
    };

    explicit RegisterProductListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const QList<std::shared_ptr<Product>>& products() const { return m_products; }
    void setProducts(const QList<std::shared_ptr<Product>>& products);
    // The product at `row`, null when none.
    std::shared_ptr<Product> productAt(int row) const;
    // Every row tells again what it shows (the language or the records' ticks changed).
    void refresh();

    // Whether `product` can be ticked: not registered yet, and with a serial number.
    static bool isRegistrable(const Product& product);
    // The pictures of `product`: its cover (a Parlon2's when the serial number names none) and the
    // picture of its name (none for a serial number under four characters).
    static QString coverOf(const Product& product);
    static QString namePictureOf(const Product& product);

private:
    QList<std::shared_ptr<Product>> m_products;
};
