/*
 * Shows a headset's equaliser mode as two picture buttons and keeps the panel, the eqMode cached
 * in the headset object and the headset itself in step. A changed mode passes through
 * setIsStandardMode, which stores it and repaints, whether it comes from a click, an arrow key, a
 * read or a report. The click handlers alone go on to saveModel, so a value that came from the
 * headset is not written back to it. Replies to reads and writes may arrive after the panel or the
 * headset has gone, so their callbacks hold guarded or weak pointers.
 */
#include "Controller/Device/View/EQModeView.h"

#include "Extensions/LocalizedKey.h"
#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "DeviceCenter/Headset/Headset_JWNKTQ.h"
#include "DeviceCenter/Headset/Headset_MZK.h"
#include "Extensions/ImageAssets.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/ViewAccessibility.h"
#include "common/ViewController/CustomTipsViewController.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QKeyEvent>
#include <QPushButton>

namespace {
QPixmap tinted(const QString& name, const QColor& colour, QSize size) {
    QPixmap pixmap = ImageAssets::image(name, size);
    // A painter cannot be opened on a null pixmap, so an image that was not found is handed back
    // before any painting.
    if (pixmap.isNull()) return pixmap;
    QPainter painter(&pixmap);
    // Source-atop keeps the alpha of what is already drawn: the fill colours the icon's own pixels
    // and leaves its transparent background transparent. The default mode would give a solid
    // square.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(pixmap.rect(), colour);
    return pixmap;
}

// Edits a copy of the label's own palette, so the other colour roles stay as they were.
void styleLabel(QLabel* label, const QColor& colour, const QFont& font) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setFont(font);
}
}  // namespace

EQModeView::EQModeView(QWidget* parent)
    : QWidget(parent), m_standardIcon(new QLabel(this)), m_boosterIcon(new QLabel(this)),
      m_standardModeButton(new QPushButton(this)), m_vocalBoosterModeButton(new QPushButton(this)),
      m_standardModeLabel(new QLabel(this)), m_vocalBoosterModeLabel(new QLabel(this)), m_modeTitleLabel(new QLabel(this)),
      m_modeDescLabel(new QLabel(this)) {
    setObjectName(QStringLiteral("EQModeView"));
    setFixedSize(448, 261);
    m_standardModeButton->setObjectName(QStringLiteral("standardModeButton"));
    m_vocalBoosterModeButton->setObjectName(QStringLiteral("vocalBoosterModeButton"));
    LocalizedKey::setAccessibleNameLocalizedKey(m_standardModeButton, QStringLiteral("Standard"));
    LocalizedKey::setAccessibleNameLocalizedKey(m_vocalBoosterModeButton, QStringLiteral("Vocal Booster"));
    for (QPushButton* button : {m_standardModeButton, m_vocalBoosterModeButton}) {
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setIconSize(QSize(212, 120));
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        // The two modes read as a choice of one, the headset's mode checked.
        ViewAccessibility::setRole(button, QAccessible::RadioButton);
        // They are one Tab stop, walked with the arrows as a group of radio buttons is.
        button->installEventFilter(this);
    }
    // Two columns of 212 with a gap of 24 fill the width: 212 + 24 + 212 = 448. Whatever belongs
    // to the second column sits 236 further right than its twin, so the icons are at 16 and 252
    // and the captions at 42 and 278. A change to one column's positions needs the same change in
    // the other.
    m_standardModeButton->setGeometry(0, 0, 212, 120);
    m_vocalBoosterModeButton->setGeometry(236, 0, 212, 120);
    m_standardIcon->setGeometry(16, 128, 20, 20);
    m_boosterIcon->setGeometry(252, 128, 20, 20);
    m_standardIcon->setProperty("imageName", QStringLiteral("EQ_standard_icon"));
    m_boosterIcon->setProperty("imageName", QStringLiteral("EQ_vocal_booster_icon"));
    m_standardModeLabel->setGeometry(42, 128, 170, 20);
    m_vocalBoosterModeLabel->setGeometry(278, 128, 170, 20);
    m_modeTitleLabel->setGeometry(0, 172, 448, 22);
    m_modeDescLabel->setGeometry(0, 198, 448, 60);
    // Each mode's icon only draws it, and its caption is the name its button is read by: neither is
    // read again beside the button.
    ViewAccessibility::setDecorative(m_standardIcon);
    ViewAccessibility::setDecorative(m_boosterIcon);
    ViewAccessibility::setCaption(m_standardModeLabel, m_standardModeButton);
    ViewAccessibility::setCaption(m_vocalBoosterModeLabel, m_vocalBoosterModeButton);
    m_modeDescLabel->setWordWrap(true);
    m_modeDescLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    styleLabel(m_modeTitleLabel, Qt::white, NSFont::pingFangeScMedium(14).value_or(NSFont::systemFont(14, QFont::Medium)));
    styleLabel(m_modeDescLabel, NSColor::_BABABA(), NSFont::pingFangeScRegular(12).value_or(NSFont::systemFont(12)));
    // The mode has to be set before saving, because saveModel takes no argument and writes what
    // m_isStandardMode holds. The buttons therefore show the choice before the headset has
    // answered.
    connect(m_standardModeButton, &QPushButton::clicked, this, [this] {
        setIsStandardMode(true);
        saveModel();
    });
    connect(m_vocalBoosterModeButton, &QPushButton::clicked, this, [this] {
        setIsStandardMode(false);
        saveModel();
    });
    // Draws the first state. No headset is bound yet, so this goes through the setter and not
    // through a click, which would also try to save.
    setIsStandardMode(true);
}

// Returning true swallows the key, while false leaves it to the button's own handling, so Space
// and Tab work as on an ordinary button.
bool EQModeView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || (watched != m_standardModeButton && watched != m_vocalBoosterModeButton))
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is ignored because arrow keys can carry it, on macOS and from a numeric
    // keypad. With another modifier, such as Shift+Right, the key is left to the button.
    if (!!(key->modifiers() & ~Qt::KeypadModifier)) return false;
    QPushButton* to = nullptr;
    switch (key->key()) {
    case Qt::Key_Left:
    // A direction names its target and is not a step from the present button: Left and Up lead to
    // Standard, Right and Down to Vocal Booster, with no wrapping round.
    case Qt::Key_Up: to = m_standardModeButton; break;
    case Qt::Key_Right:
    case Qt::Key_Down: to = m_vocalBoosterModeButton; break;
    default: return false;
    }
    // An arrow takes the keyboard to the other mode and chooses it; at the end of the row it stays.
    if (to != watched) {
        to->setFocus(Qt::TabFocusReason);
        // A programmatic click emits the same signal as the mouse, so the arrow both shows the
        // mode and writes it to the headset.
        to->click();
    }
    // The key is swallowed even when nothing moved; otherwise QPushButton's own arrow handling
    // could carry the focus to a different widget.
    return true;
}

// The scheduler is a shared instance and the headset may have other owners, so both can live on
// after the panel; its timer and its listener are withdrawn here.
EQModeView::~EQModeView() {
    stopLoopGetHeadsetEQ();
    removeListener();
}

// The new headset is stored first because both calls work on m_headset. A null one matches neither
// type in getHeadsetEQ, so no read is sent and the mode shown stays.
void EQModeView::setHeadset(std::shared_ptr<Headset> headset) {
    m_headset = std::move(headset);
    getHeadsetEQ();
    listenHeadsetEQ();
}

void EQModeView::setIsStandardMode(std::optional<bool> mode) {
    m_isStandardMode = mode;
    updateUIOnMode();
}

// The two headset classes have separate enums and read calls, so each branch translates its own
// enum into the optional bool used by the panel: standard becomes true, another value false, and a
// read without a result becomes nullopt.
void EQModeView::getHeadsetEQ() {
    std::weak_ptr<int> alive = m_alive;
    QPointer<EQModeView> view(this);
    if (auto mzk = std::dynamic_pointer_cast<Headset_MZK>(m_headset)) {
        // A weak pointer keeps a pending read from prolonging the headset's life.
        std::weak_ptr<Headset_MZK> weak = mzk;
        mzk->readHeadsetEQ([view, weak](std::optional<EQMode1> mode) {
            // A read without a result leaves the cached eqMode alone, while the panel goes to the
            // unknown state.
            if (mode) {
                if (auto h = weak.lock()) h->eqMode = *mode;
            }
            if (view) view->setIsStandardMode(mode ? std::optional<bool>(*mode == EQMode1::standard) : std::nullopt);
        });
    } else if (auto jwn = std::dynamic_pointer_cast<Headset_JWNKTQ>(m_headset)) {
        std::weak_ptr<Headset_JWNKTQ> weak = jwn;
        jwn->readHeadsetEQ([view, weak](std::optional<EQMode2> mode) {
            if (mode) {
                if (auto h = weak.lock()) h->eqMode = *mode;
            }
            if (view) view->setIsStandardMode(mode ? std::optional<bool>(*mode == EQMode2::standard) : std::nullopt);
        });
    }
}

void EQModeView::listenHeadsetEQ() {
    auto jwn = std::dynamic_pointer_cast<Headset_JWNKTQ>(m_headset);
    // The class alone does not decide: a Headset_JWNKTQ that is not of type KTQ gets no listener
    // here and is followed by polling.
    if (!jwn || jwn->headsetType() != HeadsetType::KTQ) return;
    // One listener per panel: a second hand-over of the headset replaces the first.
    removeListener();
    QPointer<EQModeView> view(this);
    std::weak_ptr<Headset_JWNKTQ> weak = jwn;
    m_listenerToken = jwn->listenCurrentHeadsetEQ([view, weak](EQMode2 mode) {
        // A report updates the cache even when the panel has gone; the two checks are independent
        // of each other.
        if (auto h = weak.lock()) h->eqMode = mode;
        if (view) view->setIsStandardMode(mode == EQMode2::standard);
    });
    // The listened headset is remembered apart from m_headset, because setHeadset has already
    // replaced m_headset when removeListener runs, and a token has to go back to the headset that
    // issued it.
    m_listenedHeadset = jwn;
}

void EQModeView::removeListener() {
    // Zero stands for no listener, which makes repeated calls harmless, such as
    // stopListenHeadsetEQ followed by the destructor.
    if (m_listenerToken == 0) return;
    // If the headset no longer exists there is nothing to unregister from, and just the two fields
    // are cleared.
    if (auto jwn = std::dynamic_pointer_cast<Headset_JWNKTQ>(m_listenedHeadset.lock())) jwn->removeListener(m_listenerToken);
    m_listenerToken = 0;
    m_listenedHeadset.reset();
}

void EQModeView::startLoopGetHeadsetEQ() {
    getHeadsetEQ();
    stopLoopGetHeadsetEQ();
    // The read above is done for KTQ too; it merely gets no timer, since its changes arrive
    // through the listener.
    if (!m_headset || m_headset->headsetType() == HeadsetType::KTQ) return;
    scheduleTick();
}

// Each tick arms the next one, so m_timer holds the id of the pending tick and cancelling that id
// ends the whole chain.
void EQModeView::scheduleTick() {
    std::weak_ptr<int> alive = m_alive;
    m_timer = Platform::Scheduler::instance().schedule(Platform::seconds(kPollSeconds), [this, alive] {
        // This test must stay ahead of any member access: the token expires with the panel, and
        // after that the captured this is invalid.
        if (alive.expired()) return;
        // The id of the tick that has just fired is dropped before scheduleTick stores the new
        // one.
        m_timer.reset();
        scheduleTick();
        getHeadsetEQ();
    });
}

void EQModeView::stopLoopGetHeadsetEQ() {
    if (!m_timer) return;
    Platform::Scheduler::instance().cancel(*m_timer);
    m_timer.reset();
}

void EQModeView::saveModel() {
    // An unknown mode gives nothing to write.
    if (!m_isStandardMode) return;
    const bool standard = *m_isStandardMode;
    QPointer<EQModeView> view(this);
    auto failed = [view] {
        // The answer may come after the panel has been destroyed, and then there is no window to
        // show the tip in.
        if (!view) return;
        CustomTipsViewController::showTips(localizable(QStringLiteral("Setting failed. Please try again.")), view->window());
    };
    // The cached mode follows only a write the headset accepted.
    if (auto mzk = std::dynamic_pointer_cast<Headset_MZK>(m_headset)) {
        // The mode is fixed here and captured by value, so a late answer caches what this request
        // sent, even if the user has chosen again in the meantime.
        const EQMode1 mode = standard ? EQMode1::standard : EQMode1::vocal;
        std::weak_ptr<Headset_MZK> weak = mzk;
        mzk->setHeadsetEQ(mode, [weak, mode, failed](bool ok) {
            if (!ok) return failed();
            if (auto h = weak.lock()) h->eqMode = mode;
        });
    } else if (auto jwn = std::dynamic_pointer_cast<Headset_JWNKTQ>(m_headset)) {
        const EQMode2 mode = standard ? EQMode2::standard : EQMode2::vocal;
        std::weak_ptr<Headset_JWNKTQ> weak = jwn;
        jwn->setHeadsetEQ(mode, [weak, mode, failed](bool ok) {
            if (!ok) return failed();
            if (auto h = weak.lock()) h->eqMode = mode;
        });
    }
}

void EQModeView::updateUIOnMode() {
    // Three states become two flags: true gives standard alone, false gives booster alone, and an
    // empty value gives neither, so both buttons are drawn normal and unchecked. Testing only
    // !standard would show Vocal Booster as chosen while the mode is unknown.
    const bool known = m_isStandardMode.has_value();
    const bool standard = known && *m_isStandardMode;
    const bool booster = known && !*m_isStandardMode;
    const QString standardImage = standard ? QStringLiteral("EQ_standard_selected") : QStringLiteral("EQ_standard_normal");
    const QString boosterImage = booster ? QStringLiteral("EQ_vocal_booster_selected") : QStringLiteral("EQ_vocal_booster_normal");
    m_standardModeButton->setIcon(QIcon(ImageAssets::image(standardImage, QSize(212, 120))));
    m_standardModeButton->setProperty("imageName", standardImage);
    m_vocalBoosterModeButton->setIcon(QIcon(ImageAssets::image(boosterImage, QSize(212, 120))));
    m_vocalBoosterModeButton->setProperty("imageName", boosterImage);
    ViewAccessibility::setChecked(m_standardModeButton, standard);
    ViewAccessibility::setChecked(m_vocalBoosterModeButton, booster);
    // Tab reaches the mode chosen (the first while none is known); the other is a click or an arrow away.
    m_standardModeButton->setFocusPolicy(booster ? Qt::ClickFocus : Qt::StrongFocus);
    m_vocalBoosterModeButton->setFocusPolicy(booster ? Qt::StrongFocus : Qt::ClickFocus);
    const QFont medium = NSFont::pingFangeScMedium(12).value_or(NSFont::systemFont(12, QFont::Medium));
    const QFont light = NSFont::pingFangeScLight(12).value_or(NSFont::systemFont(12, QFont::Light));
    const QColor grey = NSColor::hex(QStringLiteral("#BABABA"));
    styleLabel(m_standardModeLabel, standard ? QColor(Qt::white) : grey, standard ? medium : light);
    styleLabel(m_vocalBoosterModeLabel, booster ? QColor(Qt::white) : grey, booster ? medium : light);
    m_standardIcon->setPixmap(tinted(QStringLiteral("EQ_standard_icon"), standard ? QColor(Qt::white) : NSColor::_BABABA(), QSize(20, 20)));
    m_boosterIcon->setPixmap(tinted(QStringLiteral("EQ_vocal_booster_icon"), booster ? QColor(Qt::white) : NSColor::_BABABA(), QSize(20, 20)));
    refreshTexts();
}

// Rebuilds the texts from m_isStandardMode alone, so it can be called by itself when just the
// wording has to be renewed.
void EQModeView::refreshTexts() {
    m_standardModeLabel->setText(localizable(QStringLiteral("Standard")));
    m_vocalBoosterModeLabel->setText(localizable(QStringLiteral("Vocal Booster")));
    // The captions name the buttons and stay in the unknown state; the explanation belongs to a
    // chosen mode and is emptied.
    if (!m_isStandardMode) {
        m_modeTitleLabel->clear();
        m_modeDescLabel->clear();
        return;
    }
    m_modeTitleLabel->setText(localizable(*m_isStandardMode ? QStringLiteral("What is Standard Mode?") : QStringLiteral("What is Vocal Booster Mode?")));
    m_modeDescLabel->setText(localizable(*m_isStandardMode ? QStringLiteral("Balanced frequency for listening to music")
                                                            : QStringLiteral("Enhanced intermediate frequencies for audiobooks, podcasts, and etc")));
}
