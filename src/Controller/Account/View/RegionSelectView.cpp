/*
 * Lets the user pick a province and then one of its cities from one scrolling area that shows a
 * single level at a time. The names come from a JSON resource chosen by the current language and
 * are laid out in columns of clickable labels, rebuilt at every change of level. Mouse and
 * keyboard input reaches the labels through the event filter, which passes it to `choose` and from
 * there to the province or city handler. The handlers store the choice, set the two header labels
 * and show the next level. Confirm is enabled while both a province and a city are chosen, and
 * hands their names to `confirmAction` before the picker closes.
 */
#include "Controller/Account/View/RegionSelectView.h"

#include "AppStyle/KeyboardFocusRing.h"
#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Components/StateButton.h"
#include "Extensions/ArrowKeyList.h"
#include "Extensions/ViewAccessibility.h"
#include "Extensions/ViewPopup.h"
#include "Extensions/StringLocalizable.h"
#include "Stability/Logger.h"
#include "common/LanguageType.h"
#include "common/View/SheetKeys.h"
#include "Extensions/Typography.h"

#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariant>

namespace {
// A column is 114 wide and the next starts 130 further on, which leaves 16 between them: the
// columns stand at x = 16, 146 and 276.
constexpr int kItemWidth = 114;
constexpr int kColumnStep = 130;
constexpr int kGap = 14;
constexpr int kLeft = 16;

constexpr int kColumns = 3;
constexpr int kScrollerWidth = 10;

// Where names of the given heights stand, column after column, each column filled from the top of
// an area `height` high before the next begins.
QList<QPoint> columnsOf(const QList<int>& heights, int height) {
    QList<QPoint> at;
    int x = kLeft;
    int y = kGap;
    for (int h : heights) {
        // The gap below a name counts too. With names 20 high in a height of 82, the first stands
        // at 14, the second at 48 (48 + 20 + 14 = 82 still fits) and the third opens a new column.
        // The check on `y` keeps a name taller than the area at the top of its column instead of
        // leaving an empty column behind.
        if (y > kGap && y + h + kGap > height) {
            x += kColumnStep;
            y = kGap;
        }
        at.append(QPoint(x, y));
        y += h + kGap;
    }
    return at;
}

// The columns are filled from left to right, so the last name is in the rightmost one: x = 276
// gives (276 - 16) / 130 + 1 = 3.
int columnCount(const QList<QPoint>& at) { return at.isEmpty() ? 0 : (at.last().x() - kLeft) / kColumnStep + 1; }

// The least height, not below the area's own, at which the names fit in the three columns the
// area shows; more names make the columns longer, to be scrolled down.
int heightForColumns(const QList<int>& heights, int least) {
    // Binary search over the height, which works because a greater height never needs more
    // columns. `high` starts as the height that holds every name in a single column, so it always
    // fits. Four names 20 high with `least` 40 would need four columns; `high` starts at 14 + 4 *
    // 34 = 150 and the search ends at 82, two names to a column.
    int low = least;
    int high = kGap;
    for (int h : heights) high += h + kGap;
    if (high <= low || columnCount(columnsOf(heights, low)) <= kColumns) return low;
    while (low < high) {
        const int mid = low + (high - low) / 2;
        // A height that fits stays in the range as `high`, one that doesn't is left out by `mid +
        // 1`; the two therefore meet on the smallest height that fits.
        if (columnCount(columnsOf(heights, mid)) <= kColumns) high = mid;
        else low = mid + 1;
    }
    return high;
}

// Returns false so that a caller can store the reason and give up in one statement; `error` must
// not be null.
bool fail(QString* error, const QString& text) {
    *error = text;
    return false;
}

// An absent key arrives as an undefined value and is refused like one of a wrong type, while an
// empty array is accepted. On failure `out` may already hold some names, so the caller has to drop
// it.
bool readNames(const QJsonValue& value, QStringList& out, QString* error) {
    if (!value.isArray()) return fail(error, QStringLiteral("\"area\" is missing or not an array"));
    for (const QJsonValue& v : value.toArray()) {
        if (!v.isString()) return fail(error, QStringLiteral("an area name is not a string"));
        out.append(v.toString());
    }
    return true;
}
} // namespace

// The order at the end matters: showing the provinces needs the header labels, the key list, the
// decoded data and the content view, and updating Confirm needs its button.
RegionSelectView::RegionSelectView(QWidget* parent) : AccountSheetView(parent) {
    setObjectName(QStringLiteral("RegionSelectView"));
    // 100 points for the header, then the scrolling names, then 64 for the row of buttons.
    resize(kWidth, 100 + kContentHeight + 64);
    setFixedSize(size());
    selectedProvinceLabel = AccountStyle::label(QString(), NSColor::_F1F1F1(), 13, this);
    selectedProvinceLabel->setObjectName(QStringLiteral("selectedProvinceLabel"));
    selectedProvinceLabel->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so its clicks and key presses are picked up in `eventFilter`.
    selectedProvinceLabel->installEventFilter(this);
    // A button back to the provinces while the cities show (see displayItems), named by what it shows.
    ViewAccessibility::setRole(selectedProvinceLabel, QAccessible::StaticText);
    selectedCityLabel = AccountStyle::label(QString(), NSColor::_666666(), 13, this);
    selectedCityLabel->setObjectName(QStringLiteral("selectedCityLabel"));
    selectedProvinceLabel->setGeometry(kLeft, 56, 170, 24);
    selectedCityLabel->setGeometry(kLeft + 190, 56, 170, 24);
    auto* title = AccountStyle::label(localizable(QStringLiteral("District")), NSColor::_FFFFFF(), 14, this);
    title->setGeometry(kLeft, 18, 300, 24);
    auto* line = new QWidget(this);
    line->setGeometry(kLeft, 88, kWidth - 2 * kLeft, 1);
    line->setStyleSheet(QStringLiteral("background:#4A4A4A;"));

    auto* cancel = new StateButton(this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setText(localizable(QStringLiteral("Cancel")));
    cancel->setButtonState(StateButton::ButtonState::normal);
    confirmButton = new StateButton(this);
    confirmButton->setObjectName(QStringLiteral("confirmButton"));
    confirmButton->setText(localizable(QStringLiteral("Confirm")));
    // Counted from the right edge: a margin of 16, Confirm 96 wide, a gap of 12, then Cancel 96
    // wide. The 17 centres a button 30 high in the row of 64.
    cancel->setGeometry(kWidth - 16 - 96 - 12 - 96, height() - 64 + 17, 96, 30);
    confirmButton->setGeometry(kWidth - 16 - 96, height() - 64 + 17, 96, 30);
    connect(cancel, &QPushButton::clicked, this, [this] { cancelButtonTapped(); });
    connect(confirmButton, &QPushButton::clicked, this, [this] { confirmButtonTapped(); });
    confirmButton->setDefault(true);
    SheetKeys::setCancelButton(cancel);

    m_keys = new ArrowKeyList(this);
    m_keys->inPlane = true;
    // Letters typed jump to the first name that starts with them.
    m_keys->rowText = [](const QWidget* row) { return row->accessibleName(); };
    setupData();
    setupContentView();
    displayProvinces();
    showProvince(localizable(QStringLiteral("Province/State")));
    updateConfirm();
    addLanguageChangeHandler(this);
}

// Every language other than the two Chinese ones gets the English names.
QString RegionSelectView::resourceName(const QString& languageValue) {
    if (languageValue == QLatin1String("zh_TW")) return QStringLiteral("Province_t");
    if (languageValue == QLatin1String("zh_CN")) return QStringLiteral("Province");
    return QStringLiteral("Province_en");
}

// All or nothing: the first malformed entry rejects the whole list, is logged and gives nullopt.
// An empty top-level array is valid and gives an empty list, so callers can tell the two apart.
std::optional<QList<RegionSelectView::Area>> RegionSelectView::decode(const QByteArray& json) {
    QString error;
    QList<Area> areas;
    auto decodeAll = [&]() -> bool {
        QJsonParseError parseError{};
        const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
        if (parseError.error != QJsonParseError::NoError) return fail(&error, parseError.errorString());
        if (!doc.isArray()) return fail(&error, QStringLiteral("the top level is not an array"));
        for (const QJsonValue& p : doc.array()) {
            // `toObject` gives an empty object for a value of another type, so it can run before
            // the type is checked below.
            const QJsonObject po = p.toObject();
            if (!p.isObject() || !po.value(QStringLiteral("name")).isString())
                return fail(&error, QStringLiteral("a province has no \"name\" string"));
            if (!po.value(QStringLiteral("city")).isArray()) return fail(&error, QStringLiteral("a province has no \"city\" array"));
            Area area{po.value(QStringLiteral("name")).toString(), {}};
            for (const QJsonValue& c : po.value(QStringLiteral("city")).toArray()) {
                const QJsonObject co = c.toObject();
                if (!c.isObject() || !co.value(QStringLiteral("name")).isString())
                    return fail(&error, QStringLiteral("a city has no \"name\" string"));
                City city{co.value(QStringLiteral("name")).toString(), {}};
                if (!readNames(co.value(QStringLiteral("area")), city.area, &error)) return false;
                area.city.append(city);
            }
            areas.append(area);
        }
        return true;
    };
    if (!decodeAll()) {
        print(QStringLiteral("Failed to decode JSON: ") + error);
        return std::nullopt;
    }
    return areas;
}

// If the resource can't be opened or decoded, `provinces` stays as it was and the picker shows no
// new names.
void RegionSelectView::setupData() {
    QFile file(QStringLiteral(":/") + resourceName(LanguageType::currentLanguage().value()) + QStringLiteral(".json"));
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return;
    if (auto decoded = decode(file.readAll())) provinces = *decoded;
}

void RegionSelectView::setupContentView() {
    scrollView = new QScrollArea(this);
    scrollView->setObjectName(QStringLiteral("regionScrollView"));
    scrollView->setFrameShape(QFrame::NoFrame);
    scrollView->setGeometry(0, 100, kWidth, kContentHeight);
    // The names scroll up and down under a scroller laid over their right edge, so the three
    // columns keep the whole width; nothing scrolls sideways.
    scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hiding the built-in bar doesn't stop it from working: it still holds the range and value
    // that the scroller below mirrors.
    scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because `setWidget` below takes ownership of it.
    contentView = new QWidget;
    contentView->setAutoFillBackground(true);
    QPalette palette = contentView->palette();
    palette.setColor(QPalette::Window, NSColor::_2F2F2F());
    contentView->setPalette(palette);
    contentView->resize(kWidth, kContentHeight);
    scrollView->setWidget(contentView);
    AccountStyle::darkScrollArea(scrollView, NSColor::_2F2F2F());
    scroller = new QScrollBar(Qt::Vertical, scrollView);
    scroller->setObjectName(QStringLiteral("regionScroller"));
    scroller->setGeometry(kWidth - kScrollerWidth - 1, 0, kScrollerWidth, kContentHeight);
    scroller->setFocusPolicy(Qt::NoFocus);
    scroller->hide();
    QScrollBar* inner = scrollView->verticalScrollBar();
    // The scroller copies range and steps whenever the content or the area changes size, and shows
    // itself only if there is something to scroll. Raising it keeps it above the viewport.
    connect(inner, &QScrollBar::rangeChanged, scroller, [this, inner](int low, int high) {
        scroller->setRange(low, high);
        scroller->setPageStep(inner->pageStep());
        scroller->setSingleStep(inner->singleStep());
        scroller->setVisible(high > low);
        scroller->raise();
    });
    // The two bars drive each other. This doesn't loop, because a scroll bar emits `valueChanged`
    // only when its value really changes.
    connect(inner, &QScrollBar::valueChanged, scroller, &QScrollBar::setValue);
    connect(scroller, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
}

// Replaces the labels of one level with those of another: it notes where the keyboard is, drops
// the old labels, builds and measures the new ones, places them, then restores scroll position and
// focus. `selected` is the name to highlight, and `cities` decides what a click on a label will
// mean.
void RegionSelectView::displayItems(const QStringList& names, const std::optional<QString>& selected, bool cities) {
    m_showsCities = cities;
    selectedProvinceLabel->setFocusPolicy(cities ? Qt::TabFocus : Qt::NoFocus);
    // While the provinces show it only shows the one chosen; while the cities show it goes back.
    ViewAccessibility::setRole(selectedProvinceLabel, cities ? QAccessible::Button : QAccessible::StaticText);
    // The keyboard on a name of the level being replaced goes onto the new level.
    const bool hadKeyboard = std::any_of(m_itemLabels.cbegin(), m_itemLabels.cend(), [](const QLabel* l) { return l->hasFocus(); }) ||
                             selectedProvinceLabel->hasFocus();
    // The clicked label may be the one being replaced: it goes once its event has been delivered.
    for (QLabel* old : std::as_const(m_itemLabels)) {
        // Hiding a label takes the focus from it, so `hadKeyboard` has to be worked out before
        // this loop.
        old->hide();
        old->deleteLater();
    }
    // Once off the list, an old label still waiting for deletion no longer counts as an item in
    // `eventFilter` or `choose`.
    m_itemLabels.clear();
    QList<int> heights;
    QLabel* current = nullptr;
    for (const QString& name : names) {
        auto* label = new QLabel(name, contentView);
        label->setWordWrap(true);
        label->setFixedWidth(kItemWidth);
        if (const auto font = NSFont::pingFangeScRegular(12)) label->setFont(*font);
        AccountStyle::setTextColor(label, selected && *selected == name ? NSColor::_F1F1F1() : NSColor::_666666());
        label->setCursor(Qt::PointingHandCursor);
        // Read back in `choose` to tell a city label from a province label.
        label->setProperty("regionItemCity", cities);
        label->setFocusPolicy(Qt::TabFocus);
        label->setAccessibleName(name);
        ViewAccessibility::setRole(label, QAccessible::ListItem);
        ViewAccessibility::setSelected(label, selected && *selected == name);
        // If a name occurs twice, both labels are highlighted, but the first is the one scrolled
        // to and made current.
        if (selected && *selected == name && !current) current = label;
        // The height depends on word wrap, width and font, so it is measured after all three are
        // set.
        heights.append(label->heightForWidth(kItemWidth));
        label->installEventFilter(this);
        m_itemLabels.append(label);
    }
    // Three columns across the area; a level with more names than they hold at the area's height
    // makes them longer.
    const int height = heightForColumns(heights, kContentHeight);
    const QList<QPoint> at = columnsOf(heights, height);
    for (qsizetype i = 0; i < m_itemLabels.size(); ++i) {
        m_itemLabels[i]->setGeometry(QRect(at[i], QSize(kItemWidth, heights[i])));
        // Children added to a parent that is already visible stay hidden until they are shown.
        m_itemLabels[i]->show();
    }
    // The scroll range follows the size of the content, so the resize comes before the two
    // scrolling calls.
    contentView->resize(kWidth, height);
    scrollView->verticalScrollBar()->setValue(0);
    if (current) scrollView->ensureWidgetVisible(current, 0, kGap);
    m_keys->setRows(QList<QWidget*>(m_itemLabels.begin(), m_itemLabels.end()), current);
    if (hadKeyboard) {
        // A province without cities leaves no row to focus; the keyboard then goes to the province
        // label, which can take focus while the city level shows, so the user can still go back.
        if (QWidget* row = m_keys->current()) row->setFocus(m_handOverReason);
        else if (selectedProvinceLabel->focusPolicy() != Qt::NoFocus) selectedProvinceLabel->setFocus(m_handOverReason);
    }
}

QList<QLabel*> RegionSelectView::itemLabels() const { return m_itemLabels; }

// Changes only what is shown and read out; the stored selection is left to the callers.
void RegionSelectView::showProvince(const QString& text) {
    selectedProvinceLabel->setText(text);
    // Read with its caption: "Province/State: Bavaria", or the caption alone before any is chosen.
    const QString caption = localizable(QStringLiteral("Province/State"));
    selectedProvinceLabel->setAccessibleName(text.isEmpty() || text == caption ? caption : captioned(caption, text));
}

// Goes back to the province level without touching the selection, so the chosen province is
// highlighted again. The header label of the level on show is bright and the other grey;
// `provinceButtonTapped` swaps them.
void RegionSelectView::displayProvinces() {
    AccountStyle::setTextColor(selectedCityLabel, NSColor::_666666());
    AccountStyle::setTextColor(selectedProvinceLabel, NSColor::_F1F1F1());
    QStringList names;
    for (const Area& a : provinces) names.append(a.name);
    displayItems(names, m_selectedProvince ? std::optional<QString>(m_selectedProvince->name) : std::nullopt, false);
}

// Finds the province by the label's text, so with two provinces of the same name the first is
// taken.
void RegionSelectView::provinceButtonTapped(QLabel* sender) {
    if (!sender) return;
    const QString name = sender->text();
    auto it = std::find_if(provinces.begin(), provinces.end(), [&name](const Area& a) { return a.name == name; });
    if (it == provinces.end()) return;
    // A different province makes the old city meaningless, so it is cleared, which also disables
    // Confirm. Tapping the same province again keeps the city, and it is highlighted in the list
    // that follows.
    if (!m_selectedProvince || m_selectedProvince->name != name) {
        setSelectedCity(std::nullopt);
        selectedCityLabel->setText(localizable(QStringLiteral("town/city")));
    }
    setSelectedProvince(*it);
    showProvince(it->name);
    // With a single city there is nothing to choose: it is taken at once, Confirm becomes
    // available and the province list stays. With no city at all the code goes on to an empty city
    // level and Confirm stays disabled.
    if (it->city.size() == 1) {
        setSelectedCity(it->city.first());
        selectedCityLabel->setText(it->city.first().name);
        displayProvinces();
        return;
    }
    AccountStyle::setTextColor(selectedProvinceLabel, NSColor::_666666());
    AccountStyle::setTextColor(selectedCityLabel, NSColor::_F1F1F1());
    QStringList names;
    for (const City& c : it->city) names.append(c.name);
    displayItems(names, m_selectedCity ? std::optional<QString>(m_selectedCity->name) : std::nullopt, true);
}

// Searches only the chosen province, since other provinces may have a city of the same name. A
// match completes the choice and returns to the provinces.
void RegionSelectView::cityButtonTapped(QLabel* sender) {
    if (!sender || !m_selectedProvince) return;
    const QString name = sender->text();
    for (const City& c : m_selectedProvince->city) {
        if (c.name == name) {
            setSelectedCity(c);
            selectedCityLabel->setText(name);
            displayProvinces();
            return;
        }
    }
}

void RegionSelectView::provinceLabelTapped() { displayProvinces(); }

void RegionSelectView::setSelectedProvince(const std::optional<Area>& province) {
    m_selectedProvince = province;
    updateConfirm();
}

void RegionSelectView::setSelectedCity(const std::optional<City>& city) {
    m_selectedCity = city;
    updateConfirm();
}

// Both setters end here, so the button follows the selection as long as changes go through them
// and not straight to the members.
void RegionSelectView::updateConfirm() {
    confirmButton->setButtonState(m_selectedProvince && m_selectedCity ? StateButton::ButtonState::clickable
                                                                       : StateButton::ButtonState::disabled);
}

// Preselects by exact name. The city is looked up only inside the first province that matches. A
// name that isn't found leaves its part of the selection empty, and so Confirm disabled, while the
// header still shows the given text.
void RegionSelectView::setDefaultProvinceAndCity(const QString& province, const QString& city) {
    std::optional<Area> foundProvince;
    std::optional<City> foundCity;
    for (const Area& a : provinces) {
        if (a.name != province) continue;
        foundProvince = a;
        for (const City& c : a.city) {
            if (c.name == city) {
                foundCity = c;
                break;
            }
        }
        break;
    }
    setSelectedProvince(foundProvince);
    setSelectedCity(foundCity);
    showProvince(province);
    selectedCityLabel->setText(city);
    displayProvinces();
}

void RegionSelectView::reset() {
    setSelectedProvince(std::nullopt);
    setSelectedCity(std::nullopt);
    showProvince(localizable(QStringLiteral("Province/State")));
    selectedCityLabel->setText(QString());
    displayProvinces();
}

void RegionSelectView::closePicker() { ViewPopup::replaceBack(this); }

void RegionSelectView::confirmButtonTapped() {
    // Checked here as well, so that `confirmAction` is called with a complete choice whatever
    // state the button is in.
    if (!m_selectedProvince || !m_selectedCity) return;
    if (confirmAction) confirmAction(m_selectedProvince->name, m_selectedCity->name);
    closePicker();
}

void RegionSelectView::cancelButtonTapped() {
    // The selection is cleared before `cancelAction` runs, so a callback that looks at the picker
    // finds nothing chosen.
    reset();
    if (cancelAction) cancelAction();
    closePicker();
}

bool RegionSelectView::eventFilter(QObject* watched, QEvent* event) {
    auto* label = qobject_cast<QLabel*>(watched);
    const bool item = label && m_itemLabels.contains(label);
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // The highlight painted below depends on the focus, so gaining or losing it needs a
        // repaint.
        if (item) label->update();
        break;
    case QEvent::Paint:
        // The name the keyboard is on stands out from the area's ground (the pointer lights none);
        // the label draws its text over it.
        if (item && label->hasFocus() && KeyboardFocusRing::lastMoveByKeyboard()) {
            QPainter painter(label);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(NSColor::_393939());
            painter.drawRoundedRect(QRectF(label->rect()), 3, 3);
        }
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool press = key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Enter on the number pad carries the keypad modifier, which is therefore ignored; with
        // any other modifier, such as Ctrl or Shift, the key is passed on.
        if (!press || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !(item || label == selectedProvinceLabel)) break;
        // Choosing moves the focus to a label of the next level, so a held key would go on
        // choosing there. Repeats are swallowed without effect.
        if (!key->isAutoRepeat()) choose(label, true);
        // Consumed, so that Return on a name doesn't also travel on to the parent widgets.
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && choose(label, false)) return true;
        break;
    default: break;
    }
    return AccountSheetView::eventFilter(watched, event);
}

// The common path for click and key. It returns true if the label was one that can be chosen,
// which tells the filter to consume a mouse release.
bool RegionSelectView::choose(QLabel* label, bool byKeys) {
    if (!label) return false;
    // The keyboard handed on to the next level shows its ring only after a key; a click hands it
    // on without one.
    m_handOverReason = byKeys ? Qt::TabFocusReason : Qt::MouseFocusReason;
    // `displayItems` reads the reason while the handlers below run. The guard puts the default
    // back on every return, so a later rebuild from elsewhere, such as `reset`, doesn't inherit
    // the reason of an old click.
    const auto restore = qScopeGuard([this] { m_handOverReason = Qt::TabFocusReason; });
    if (label == selectedProvinceLabel) {
        provinceLabelTapped();
        return true;
    }
    if (!m_itemLabels.contains(label)) return false;
    if (label->property("regionItemCity").toBool()) {
        cityButtonTapped(label);
    } else {
        provinceButtonTapped(label);
    }
    return true;
}
