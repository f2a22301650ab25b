#pragma once
#include "Controller/Device/Manager/Product.h"

#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QFrame;
class QLabel;

// One candidate product of the registration sheet. The product record is shared with the sheet,
// so ticking the row marks the sheet's record. A product already on the user's list shows its
// status instead of a tick box; so does a product without a serial number, which cannot be
// registered.
class RegisterProductCellView : public QWidget {
    Q_OBJECT
public:
    explicit RegisterProductCellView(QWidget* parent = nullptr);

    QLabel* coverImageView = nullptr;
    QLabel* nameImageView = nullptr;
    QLabel* snLabel = nullptr;
    QFrame* separator = nullptr;
    QLabel* statusLabel = nullptr;
    QCheckBox* selectButton = nullptr;
    std::function<void(const std::shared_ptr<Product>&)> selectedAction;

    static QString statusLabelText();
    // Whether the product can be ticked: not registered yet, and with a serial number.
    static bool isRegistrable(const Product& product);

    const std::shared_ptr<Product>& product() const { return m_product; }
    void setProduct(const std::shared_ptr<Product>& product);
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    QString coverName() const { return m_coverName; }
    QString nameImageName() const { return m_nameImageName; }

    void selectButtonTapped();

private:
    std::shared_ptr<Product> m_product;
    bool m_selected = false;
    QString m_coverName;
    QString m_nameImageName;
};
