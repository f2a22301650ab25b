#pragma once
#include <QFrame>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class MacToggle;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class StateButton;

// A clickable row of a settings panel: a dark rounded box with its title on the left and its
// control on the right. A click anywhere on the row (outside the control) is its action.
class SettingsRow : public QFrame {
    Q_OBJECT
public:
    SettingsRow(const QString& titleKey, QWidget* parent = nullptr);
    QLabel* titleLabel() const { return m_title; }
    // Puts the row's control at its right end.
    void setControl(QWidget* control);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* m_title;
};

// What the settings panels share: their controls' look, the Save-button rule, the serial-number
// and certification rows and the address form the backend's product records use.
namespace PanelSupport {

constexpr int kPanelWidth = 480;
constexpr int kRowHeight = 48;

QLabel* sectionTitle(const QString& key, QWidget* parent);
QComboBox* makePopup(QWidget* parent);
MacToggle* makeSwitch(QWidget* parent);
// Selects `index` in the pop-up; an index outside its items leaves it with no selection (-1).
void select(QComboBox* popup, int index);
// Clickable while something differs from the device's values, disabled otherwise.
void setSaveState(StateButton* saveButton, bool changed);

// The serial-number row (hidden until a serial number is known) and the certification row.
struct ProductRows {
    SettingsRow* serialNumberBox = nullptr;
    QLabel* serialNumberLabel = nullptr;
    SettingsRow* certificationRow = nullptr;
    QPushButton* learnMoreButton = nullptr;
};
// `productType` names the documents the learn-more button opens (none: the panel has no device).
ProductRows addProductRows(QWidget* panel, QVBoxLayout* layout, std::function<std::optional<int>()> productType);
// Shows the serial number of the backend's (or the cached) record of the device, or hides the row;
// `after` then runs with whether one is known. Nothing happens once the panel is gone.
void lookUpSerialNumber(const ProductRows& rows, QWidget* panel, const QString& hexAddress, int productType,
                        std::function<void(bool known)> after = {});

// ":" between the pairs of characters of an even-length address; an odd-length text unchanged.
QString toMacAdressformat(const QString& address);

// Opens a certification document in the browser when the text is a web address (http or https).
void openDocument(const QString& text);

}  // namespace PanelSupport
