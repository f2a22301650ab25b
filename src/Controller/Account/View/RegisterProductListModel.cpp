/*
 * Serves the sheet's products to the list view, one row per product, and writes ticks back into
 * the same shared records. What a row shows is worked out from the record each time a role is
 * asked for, so a changed record needs only a signal, not a copy. A tick made through the model
 * announces the check state role, while a refresh names no role; the sheet relies on that
 * difference to know when to count the ticks.
 */
#include "Controller/Account/View/RegisterProductListModel.h"

#include "Controller/Account/Model/AccountRules.h"
#include "Controller/Account/View/AccountStyle.h"
#include "Controller/Account/View/RegisterProductCellView.h"
#include "Extensions/StringLocalizable.h"

RegisterProductListModel::RegisterProductListModel(QObject* parent) : QAbstractListModel(parent) {}

int RegisterProductListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_products.size()); }

// Ticking, the checkable flag and the status text all go by this one test, so a row cannot offer a
// box and a status together. A missing serial number and an empty one count alike.
bool RegisterProductListModel::isRegistrable(const Product& product) {
    return !product.registered && product.serialNum && !product.serialNum->isEmpty();
}

// The prefix counts only from four characters on, in either case: "r83A" gives the first picture,
// "R83" alone the second.
QString RegisterProductListModel::coverOf(const Product& product) {
    const QString sn = product.serialNum.value_or(QString());
    if (AccountRules::characterCount(sn) >= 4 && sn.left(3).compare(QLatin1String("r83"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("device_img_dlon");
    return QStringLiteral("device_img_parl2");
}

// "R480B2609317" has the prefix "R48" and gives Parlon3_name. Four or more characters with neither
// prefix fall through to Parlon2_name.
QString RegisterProductListModel::namePictureOf(const Product& product) {
    const QString sn = product.serialNum.value_or(QString());
    if (AccountRules::characterCount(sn) < 4) return QString();
    const QString prefix = sn.left(3);
    if (prefix.compare(QLatin1String("r83"), Qt::CaseInsensitive) == 0) return QStringLiteral("Dialon_name");
    if (prefix.compare(QLatin1String("r48"), Qt::CaseInsensitive) == 0) return QStringLiteral("Parlon3_name");
    return QStringLiteral("Parlon2_name");
}

// Rows outside the list, -1 included, give null, which callers test for before reading the record.
std::shared_ptr<Product> RegisterProductListModel::productAt(int row) const {
    return row >= 0 && row < m_products.size() ? m_products[row] : nullptr;
}

QVariant RegisterProductListModel::data(const QModelIndex& index, int role) const {
    const std::shared_ptr<Product> product = index.isValid() ? productAt(index.row()) : nullptr;
    if (!product) return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return AccountStyle::productReading(namePictureOf(*product), product->serialNum.value_or(QString()));
    case Qt::AccessibleDescriptionRole:
    case StatusRole:
        if (isRegistrable(*product)) return QString();
        // Being registered is tested first, so a registered product without a serial number still
        // reads as registered.
        return product->registered ? RegisterProductCellView::statusLabelText() : localizable(QStringLiteral("No serial number"));
    case Qt::CheckStateRole:
        // An invalid value, unlike Unchecked, tells Qt that the item has no check box at all.
        if (!isRegistrable(*product)) return QVariant();
        return product->selected ? Qt::Checked : Qt::Unchecked;
    case SerialNumberRole: return product->serialNum.value_or(QString());
    case CoverPictureRole: return coverOf(*product);
    case NamePictureRole: return namePictureOf(*product);
    default: return QVariant();
    }
}

bool RegisterProductListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const std::shared_ptr<Product> product = index.isValid() ? productAt(index.row()) : nullptr;
    if (role != Qt::CheckStateRole || !product || !isRegistrable(*product)) return false;
    const bool selected = value.toInt() == Qt::Checked;
    // An unchanged tick is a success but sends no signal, so the sheet does not count again for
    // nothing.
    if (product->selected == selected) return true;
    product->selected = selected;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags RegisterProductListModel::flags(const QModelIndex& index) const {
    const std::shared_ptr<Product> product = index.isValid() ? productAt(index.row()) : nullptr;
    if (!product) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (isRegistrable(*product)) flags |= Qt::ItemIsUserCheckable;
    return flags;
}

// The list is copied but the records stay shared, so ticks they already carry show at once. The
// reset makes the view drop its old indexes.
void RegisterProductListModel::setProducts(const QList<std::shared_ptr<Product>>& products) {
    beginResetModel();
    m_products = products;
    endResetModel();
}

void RegisterProductListModel::refresh() {
    // No roles are named, which Qt takes as all of them. An empty list has no first or last row to
    // name, hence the test.
    if (!m_products.isEmpty()) emit dataChanged(index(0), index(int(m_products.size()) - 1));
}
