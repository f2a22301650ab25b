#pragma once
#include "Components/Languageable.h"
#include "Controller/Account/View/AccountStyle.h"

#include <QList>
#include <algorithm>
#include <QStringList>
#include <functional>
#include <optional>

class ArrowKeyList;
class QLabel;
class QScrollArea;
class QScrollBar;
class StateButton;

// The province and city picker: provinces, then the cities of the chosen one, as clickable names in
// three columns of an area that scrolls up and down when they hold more than its height shows. The list
// comes from the province resource of the application's language; the picker hands back the two
// names only. The names of a level are one Tab stop, on the selected one (else the first): the
// arrows move among them, Space or Return chooses; while the cities show, the province label is a
// Tab stop that goes back to the provinces.
class RegionSelectView : public AccountSheetView, public Languageable {
    Q_OBJECT
public:
    struct City {
        QString name;
        QStringList area;
        bool operator==(const City&) const = default;
    };
    struct Area {
        QString name;
        QList<City> city;
        bool operator==(const Area&) const = default;
    };

    static constexpr int kContentHeight = 336;
    static constexpr int kWidth = 392;

    explicit RegionSelectView(QWidget* parent = nullptr);

    StateButton* confirmButton = nullptr;
    QLabel* selectedProvinceLabel = nullptr;
    QLabel* selectedCityLabel = nullptr;
    std::function<void(const QString&, const QString&)> confirmAction;
    std::function<void()> cancelAction;
    QList<Area> provinces;
    QScrollArea* scrollView = nullptr;
    // The scroller laid over the right edge of the names, shown while they are taller than the area.
    QScrollBar* scroller = nullptr;
    QWidget* contentView = nullptr;

    const std::optional<Area>& selectedProvince() const { return m_selectedProvince; }
    void setSelectedProvince(const std::optional<Area>& province);
    const std::optional<City>& selectedCity() const { return m_selectedCity; }
    void setSelectedCity(const std::optional<City>& city);

    // The resource name for a language's server code.
    static QString resourceName(const QString& languageValue);
    // The provinces of a resource's bytes; none (and the failure line) when they do not decode.
    static std::optional<QList<Area>> decode(const QByteArray& json);

    void reset();
    void setDefaultProvinceAndCity(const QString& province, const QString& city);
    void displayProvinces();
    void provinceButtonTapped(QLabel* sender);
    void cityButtonTapped(QLabel* sender);
    void provinceLabelTapped();
    void cancelButtonTapped();
    void confirmButtonTapped();
    // The item labels of the level shown now, in order.
    QList<QLabel*> itemLabels() const;
    bool showsCities() const { return m_showsCities; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupData();
    void setupContentView();
    void displayItems(const QStringList& names, const std::optional<QString>& selected, bool cities);
    void updateConfirm();
    // The province label shows `text`, named for screen readers with its caption.
    void showProvince(const QString& text);
    void closePicker();
    // What a click on a name or on the province label does; false for any other label.
    bool choose(QLabel* label, bool byKeys);
    std::optional<Area> m_selectedProvince;
    std::optional<City> m_selectedCity;
    bool m_showsCities = false;
    QList<QLabel*> m_itemLabels;
    ArrowKeyList* m_keys = nullptr;
    // How the keyboard goes onto the next level's names: as by the keys, or (after a click) without a ring.
    Qt::FocusReason m_handOverReason = Qt::TabFocusReason;
};
