#pragma once
#include "Controller/Account/Model/SerialNumber.h"

#include <QWidget>
#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;

// One registered product: its picture, the picture of its name, the serial number and a delete
// button. Rows are reused for other records, so every assignment sets or clears the pictures.
class RegisterCellView : public QWidget {
    Q_OBJECT
public:
    explicit RegisterCellView(QWidget* parent = nullptr);

    QFrame* separator = nullptr;
    QLabel* iconImageView = nullptr;
    QLabel* nameImageView = nullptr;
    QLabel* typeLabel = nullptr;
    QPushButton* deleteButton = nullptr;
    std::function<void(const std::optional<SerialNumber>&)> deleteAction;

    const std::optional<SerialNumber>& serialNumber() const { return m_serialNumber; }
    void setSerialNumber(const std::optional<SerialNumber>& serialNumber);
    // The picture names shown now (empty when none).
    QString iconName() const { return m_iconName; }
    QString nameImageName() const { return m_nameImageName; }

    void deleteButtonTapped();

private:
    std::optional<SerialNumber> m_serialNumber;
    QString m_iconName;
    QString m_nameImageName;
};
