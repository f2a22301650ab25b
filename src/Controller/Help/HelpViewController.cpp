/*
 * Builds the help page from three sections stacked in one scrolling column: version details, links
 * to legal documents, and questions that fold open. The sections know nothing of the network;
 * their links call function members that the page fills in, and the page asks the server for an
 * address and opens it in the browser. A link is put into a waiting state for the length of its
 * request. On a language change, keyed texts are refreshed, composed texts are set again and the
 * question rows are measured anew.
 */
#include "Controller/Help/HelpViewController.h"

#include "AppDelegate/AppDelegate.h"
#include "AppStyle/NSColor.h"
#include "AppStyle/NSFont.h"
#include "Components/ClockAnimation.h"
#include "Config/BuildInfo.h"
#include "Config/Config.h"
#include "Controller/Main/ShellPage.h"
#include "Extensions/LocalizedKey.h"
#include "Extensions/RefusingButton.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/TextMeasure.h"
#include "Extensions/ViewAccessibility.h"
#include "Network/APIRetStruct.h"
#include "Network/NetworkManager.h"
#include "Network/Route.h"
#include "Network/TarvoUrlType.h"
#include "Platform/Dispatch.h"
#include "Platform/UrlOpener.h"
#include "common/GlobalVar.h"
#include "common/LanguageType.h"
#include "Extensions/Typography.h"

#include <QEasingCurve>
#include <QJsonObject>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QFrame>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {

// The line between the page's parts: it only decorates.
QFrame* decorativeLine(QWidget* parent) {
    QFrame* line = ShellPage::separator(parent);
    ViewAccessibility::setDecorative(line);
    return line;
}

// "Learn more": grey, 12 points, underlined.
QPushButton* linkButton(QWidget* parent, const QString& name) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    QFont f = NSFont::systemFont(12);
    f.setUnderline(true);
    b->setFont(f);
    b->setStyleSheet(QStringLiteral("QPushButton { color: #BABABA; border: none; background: transparent; text-align: left; padding: 0; }"));
    // This is the default text; a caller can give the button another key afterwards, as the About
    // section does.
    LocalizedKey::setLocalizedKey(b, QStringLiteral("Learn more"));
    return b;
}

bool requireString(const QJsonObject& o, const char* key, QString& out, QString* error) {
    const QJsonValue v = o.value(QLatin1String(key));
    // A missing key yields an undefined value, which fails this test just like a wrong type. An
    // empty string passes. On failure `out` keeps its old value, and `error` may be null.
    if (!v.isString()) {
        if (error) *error = QStringLiteral("Missing or mistyped \"%1\"").arg(QLatin1String(key));
        return false;
    }
    out = v.toString();
    return true;
}

bool requireDouble(const QJsonObject& o, const char* key, double& out, QString* error) {
    const QJsonValue v = o.value(QLatin1String(key));
    // JSON has one number type, so whole numbers pass too: 5 is accepted, while the text "5" is
    // not.
    if (!v.isDouble()) {
        if (error) *error = QStringLiteral("Missing or mistyped \"%1\"").arg(QLatin1String(key));
        return false;
    }
    out = v.toDouble();
    return true;
}

} // namespace

// ---- About ----

AboutView::AboutView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AboutView"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 24, 0, 16);
    v->setSpacing(8);
    m_titleLabel = ShellPage::label(this, QString(), 16, NSColor::_FFFFFF(), true);
    m_nameLabel = ShellPage::label(this, QString(), 13, NSColor::_BABABA());
    m_versionLabel = ShellPage::label(this, QString(), 13, NSColor::_BABABA());
    m_aboutButton = linkButton(this, QStringLiteral("aboutButton"));
    // Replaces the "Learn more" key that linkButton has just set.
    LocalizedKey::setLocalizedKey(m_aboutButton, QStringLiteral("About"));
    connect(m_aboutButton, &QPushButton::clicked, this, [this] {
        if (auto* delegate = AppDelegate::shared()) delegate->showCustomAboutPanel(this);
    });
    v->addWidget(m_titleLabel);
    v->addWidget(m_nameLabel);
    v->addWidget(m_versionLabel);
    v->addWidget(m_aboutButton, 0, Qt::AlignLeft);
    v->addWidget(decorativeLine(this));
    addLanguageChangeHandler(this);
    // The three labels were created empty and get their first texts here, so this call must come
    // after they exist.
    languageChanged(LanguageType::currentLanguage());
}

QString AboutView::versionText() {
    QString version = captioned(localizable(QStringLiteral("Version")), QString::fromUtf8(BuildInfo::kShortVersion));
    // Test builds name their build number and the server they talk to; no tag for the release server.
    if (tarvo_release_mode() == ReleaseMode::test) {
        const QString build = QString::fromUtf8(BuildInfo::kBuildNumber);
        // With short version 1.2 and build 34, the dev server gives "1.2（test-34）" after the
        // caption and the prerelease server "1.2（pre-34）". Outside test mode the server type plays
        // no part.
        switch (tarvo_server_type()) {
        case SERVER_TYPE::dev: version += QStringLiteral("（test-") + build + QStringLiteral("）"); break;
        case SERVER_TYPE::prerelease: version += QStringLiteral("（pre-") + build + QStringLiteral("）"); break;
        case SERVER_TYPE::release: break;
        }
    }
    return version;
}

void AboutView::languageChanged(const LanguageType&) {
    m_titleLabel->setText(localizable(QStringLiteral("About Tarvo Studio")));
    m_nameLabel->setText(localizable(QStringLiteral("Tarvo Studio")));
    // The version line is put together from a translated caption and a number, so it has no single
    // key to refresh and must be rebuilt for each language.
    m_versionLabel->setText(versionText());
}

// ---- Terms ----

TermsView::TermsView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TermsView"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 16, 0, 16);
    v->setSpacing(8);
    auto* title = ShellPage::label(this, QString(), 16, NSColor::_FFFFFF(), true);
    LocalizedKey::setLocalizedKey(title, QStringLiteral("Terms"));
    v->addWidget(title);
    auto* agreement = ShellPage::label(this, QString(), 13, NSColor::_BABABA());
    LocalizedKey::setLocalizedKey(agreement, QStringLiteral("User Agreement"));
    m_more1 = linkButton(this, QStringLiteral("more1Label"));
    auto* privacy = ShellPage::label(this, QString(), 13, NSColor::_BABABA());
    LocalizedKey::setLocalizedKey(privacy, QStringLiteral("Privacy Policy"));
    m_more2 = linkButton(this, QStringLiteral("more2Label"));
    // Each "Learn more" is read with the document it opens.
    ViewAccessibility::setContextLabel(m_more1, agreement);
    ViewAccessibility::setContextLabel(m_more2, privacy);
    v->addWidget(agreement);
    v->addWidget(m_more1, 0, Qt::AlignLeft);
    v->addWidget(privacy);
    v->addWidget(m_more2, 0, Qt::AlignLeft);
    v->addWidget(decorativeLine(this));
    // The action is looked up at the click, not now, because the page assigns it after this
    // section is built. Until then a click does nothing.
    connect(m_more1, &QPushButton::clicked, this, [this] {
        if (userAgreementAction) userAgreementAction();
    });
    connect(m_more2, &QPushButton::clicked, this, [this] {
        if (privacyPolicyAction) privacyPolicyAction();
    });
}

// ---- Questions ----

namespace {
// Inside a row: the question 4 below its top, the answer 12 below the question; the 32 points an
// open row adds to its two texts are these and the 16 below the answer.
constexpr int kQuestionTop = 4;
constexpr int kAnswerGap = 12;
// The arrow is 16 wide and starts at 0, which leaves 8 before the text labels.
constexpr int kTextLeft = 24;
constexpr int kRowAnimationMs = 250;
} // namespace

QAView::QAView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("QAView"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 16, 0, 16);
    v->setSpacing(0);
    auto* title = ShellPage::label(this, QString(), 16, NSColor::_FFFFFF(), true);
    LocalizedKey::setLocalizedKey(title, QStringLiteral("FAQ"));
    v->addWidget(title);
    v->addSpacing(12);
    // The English texts serve as the localization keys and are matched by position: question i
    // belongs to answer i.
    const char* const questions[kRows] = {"What products does Tarvo Studio support?", "Why did the firmware update fail?",
                                          "I can't hear my computer's audio through my headset"};
    const char* const answers[kRows] = {
        "The models supported by Tarvo Studio include Parlon2, Parlon2 Plus and Dialon. To use Tarvo Studio, please insert the Tarvo "
        "wireless adapter into an available USB port, turn on the Tarvo device and get connected.",
        "Firstly, check whether the Tarvo Studio is the latest version or not. During the update, please keep your device connected and "
        "try not to play music or make calls. If the update failed, restart Tarvo Studio and your device and try again. If the problem "
        "cannot be solved, you can contact our customer service team for further help.",
        "I can't hear my computer's audio through my headset of answer"};
    for (int i = 0; i < kRows; ++i) {
        Row& r = m_rows[i];
        // The keys are kept in the row because each opening or closing looks up and measures the
        // texts again.
        r.questionKey = QString::fromUtf8(questions[i]);
        r.answerKey = QString::fromUtf8(answers[i]);
        // The row's texts lie at fixed places; the row's height shows as much of them as it has room for.
        r.box = new QWidget(this);
        r.box->setObjectName(QStringLiteral("qaRow%1").arg(i));
        r.button = new QPushButton(r.box);
        r.button->setObjectName(QStringLiteral("openButton%1").arg(i));
        r.button->setCheckable(true);
        r.button->setFlat(true);
        r.button->setFixedSize(16, 16);
        r.button->setCursor(Qt::PointingHandCursor);
        r.button->setStyleSheet(QStringLiteral("QPushButton { color: #BABABA; border: none; } "));
        r.button->move(0, kQuestionTop);
        LocalizedKey::setAccessibleNameLocalizedKey(r.button, r.questionKey);
        ViewAccessibility::setRole(r.button, QAccessible::PushButton);
        r.question = ShellPage::label(r.box, QString(), 12, NSColor::_FFFFFF());
        LocalizedKey::setLocalizedKey(r.question, r.questionKey);
        // The arrow is read as the question it opens, expanded or collapsed; the question beside it
        // is read once, with it.
        ViewAccessibility::setCaption(r.question, r.button);
        r.answer = ShellPage::label(r.box, QString(), 10, NSColor::_BABABA());
        LocalizedKey::setLocalizedKey(r.answer, r.answerKey);
        // Without the same padding the labels would break their lines at other places than the
        // measured text, and the computed heights would not fit.
        const int padding = static_cast<int>(TextMeasure::kLineFragmentPadding);
        for (QLabel* text : {r.question, r.answer}) text->setContentsMargins(padding, 0, padding, 0);
        r.gap = new QWidget(this);
        r.gap->setObjectName(QStringLiteral("qaRowBottom%1").arg(i));
        ViewAccessibility::setDecorative(r.gap);
        r.animation = new QVariantAnimation(this);
        r.animation->setDuration(kRowAnimationMs);
        r.animation->setEasingCurve(ClockAnimation::easeInEaseOut());
        // The animation runs only from 0 to 1; showRowAt turns this progress into heights. A row
        // can therefore get a new target without new animation values.
        r.animation->setStartValue(0.0);
        r.animation->setEndValue(1.0);
        // The index is captured by value, as the loop variable is gone when the signal arrives.
        connect(r.animation, &QVariantAnimation::valueChanged, this, [this, i](const QVariant& value) { showRowAt(i, value.toReal()); });
        connect(r.button, &QPushButton::clicked, this, [this, i] { openButtonTapped(i); });
        v->addWidget(r.box);
        v->addWidget(r.gap);
        // The rows start expanded and are collapsed once, as the section is built.
        openButtonTapped(i);
    }
    v->addSpacing(8);
    m_learnMore = linkButton(this, QStringLiteral("learnMoreLab"));
    ViewAccessibility::setContextLabel(m_learnMore, title);
    connect(m_learnMore, &QPushButton::clicked, this, [this] {
        if (learnMoreAction) learnMoreAction();
    });
    v->addWidget(m_learnMore, 0, Qt::AlignLeft);
    v->addStretch(1);
}

void QAView::openButtonTapped(int row) {
    // Flips one row between open and closed. It serves clicks, the first collapse during
    // construction and the measuring after a language change, and it uses the row's labels, gap
    // and animation, so all of them must exist before the first call.
    if (row < 0 || row >= kRows) return;
    Row& r = m_rows[row];
    // Measured as a text container of `textWidth` lays them out, and shown the same way: the labels
    // keep the container's padding free at each end of their lines.
    const int questionHeight = static_cast<int>(TextMeasure::containerHeight(localizable(r.questionKey), textWidth, NSFont::systemFont(12)));
    const int answerHeight = static_cast<int>(TextMeasure::containerHeight(localizable(r.answerKey), textWidth, NSFont::systemFont(10)));
    r.open = !r.open;
    // A click has already toggled the checkable button, but calls from code have not; setting it
    // from the row's own flag keeps both in step.
    r.button->setChecked(r.open);
    r.button->setText(r.open ? QStringLiteral("▾") : QStringLiteral("▸"));
    const int width = static_cast<int>(textWidth);
    r.question->setGeometry(kTextLeft, kQuestionTop, width, questionHeight);
    // The texts get their final places at once and only the box around them changes height, so an
    // opening row uncovers its answer instead of moving it.
    r.answer->setGeometry(kTextLeft, kQuestionTop + questionHeight + kAnswerGap, width, answerHeight);
    ViewAccessibility::setExpanded(r.button, r.open);
    // The desktop's accessibility bus of this Qt passes no change of "expanded" on: an opened
    // question is described by its answer, and that change is spoken where the keyboard is.
    r.button->setAccessibleDescription(r.open ? localizable(r.answerKey) : QString());
    r.answer->setVisible(r.open);
    // With a question 20 high and an answer 40 high, the open row is 20 + 32 + 40 = 92 and the
    // closed one 28, that is 4 above and 4 below the question. The 16 in the next line is extra
    // space under the box, not part of the 92.
    r.height = r.open ? questionHeight + 32 + answerHeight : questionHeight + 8;
    r.bottom = r.open ? 16 : 0;
    // From what the row shows now to its new height and bottom spacing.
    r.animation->stop();
    // setFixedHeight also sets the maximum height, so the maximum tells what is shown now, even
    // halfway through a movement. A row reversed at 60 starts from 60 and does not jump. A row
    // never sized still has Qt's default maximum and starts at its target.
    r.fromHeight = r.box->maximumHeight() < QWIDGETSIZE_MAX ? r.box->maximumHeight() : r.height;
    r.fromBottom = r.gap->maximumHeight() < QWIDGETSIZE_MAX ? r.gap->maximumHeight() : r.bottom;
    if (!isVisible()) {
        // Not on screen (being built, or a page not shown): nothing to animate.
        showRowAt(row, 1.0);
        return;
    }
    r.animation->start();
}

void QAView::showRowAt(int row, qreal progress) {
    Row& r = m_rows[row];
    // Progress 0 gives the starting height and 1 the target: from 28 to 92, a progress of 0.5
    // gives 60. The gap below follows the same progress, so both arrive together.
    r.box->setFixedHeight(qRound(r.fromHeight + (r.height - r.fromHeight) * progress));
    r.gap->setFixedHeight(qRound(r.fromBottom + (r.bottom - r.fromBottom) * progress));
    // The rows below move with it, not at the next layout pass.
    for (QWidget* w = this; w; w = w->parentWidget()) {
        // Goes from this section outwards to the window, so each outer layout works with the sizes
        // its inner ones have just settled.
        if (w->layout()) w->layout()->activate();
    }
}

// ---- page ----

std::optional<HelpViewController::SysArticle> HelpViewController::SysArticle::fromJson(const QJsonValue& value, QString* error) {
    if (!value.isObject()) {
        if (error) *error = QStringLiteral("Expected to decode Dictionary but found another type.");
        return std::nullopt;
    }
    const QJsonObject o = value.toObject();
    SysArticle a;
    // All three fields are required. The checks stop at the first that fails, so the error names
    // that field and no partly filled article is returned.
    if (!requireString(o, "name", a.name, error) || !requireString(o, "url", a.url, error) ||
        !requireDouble(o, "longUpdateTime", a.longUpdateTime, error)) {
        return std::nullopt;
    }
    return a;
}

QJsonValue HelpViewController::SysArticle::toJson() const {
    // Uses the keys that fromJson reads, so a written article can be read back.
    return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("url"), url}, {QStringLiteral("longUpdateTime"), longUpdateTime}};
}

std::optional<HelpViewController::FaqResult> HelpViewController::FaqResult::fromJson(const QJsonValue& value, QString* error) {
    if (!value.isObject()) {
        if (error) *error = QStringLiteral("Expected to decode Dictionary but found another type.");
        return std::nullopt;
    }
    const QJsonObject o = value.toObject();
    FaqResult r;
    // Follows the article's rules without a name; further keys in the object are ignored.
    if (!requireString(o, "url", r.url, error) || !requireDouble(o, "longUpdateTime", r.longUpdateTime, error)) return std::nullopt;
    return r;
}

QJsonValue HelpViewController::FaqResult::toJson() const {
    return QJsonObject{{QStringLiteral("url"), url}, {QStringLiteral("longUpdateTime"), longUpdateTime}};
}

HelpViewController::HelpViewController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HelpViewController"));
    addLanguageChangeHandler(this);
    m_scrollView = ShellPage::install(this);
    // The sections are created without a parent and get one in setupViews, which uses all three
    // and so has to run after these lines.
    m_aboutView = new AboutView();
    m_termsView = new TermsView();
    m_qaView = new QAView();
    setupViews();
}

void HelpViewController::setupViews() {
    auto* document = new QWidget();
    auto* column = new QVBoxLayout(document);
    // The sections start where the window's page title starts, as on every other page.
    column->setContentsMargins(48, 0, 0, 32);
    column->setSpacing(0);
    m_aboutView->setParent(document);
    m_aboutView->setFixedWidth(672);
    m_termsView->setParent(document);
    m_termsView->setFixedSize(672, 185);
    m_qaView->setParent(document);
    m_qaView->setFixedWidth(672);
    column->addWidget(m_aboutView);
    column->addWidget(m_termsView);
    column->addWidget(m_qaView);
    column->addStretch(1);
    // The actions are stored in the sections, so they hold a guarded pointer to the page and do
    // nothing once it is gone.
    const QPointer<HelpViewController> self(this);
    m_termsView->userAgreementAction = [self] {
        // Type "1" requests the user agreement and "2" the privacy policy. The link itself goes
        // along so that the waiting state appears on the one that was clicked.
        if (self) self->networkForArticle(QStringLiteral("1"), self->m_termsView->more1Label());
    };
    m_termsView->privacyPolicyAction = [self] {
        if (self) self->networkForArticle(QStringLiteral("2"), self->m_termsView->more2Label());
    };
    m_qaView->learnMoreAction = [self] {
        if (self) self->networkForFAQUrl(self->m_qaView->learnMoreLab());
    };
    // Done last because QScrollArea expects the widget's layout to be in place when it takes the
    // widget. From here on the scroll area owns the document and, through it, the three sections.
    m_scrollView->setWidget(document);
}

void HelpViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The page always opens at its top.
    m_scrollView->verticalScrollBar()->setValue(0);
}

void HelpViewController::networkForArticle(const QString& type, QAbstractButton* button) {
    // When the button does not enter its waiting state, the click ends here and no request is
    // sent.
    if (!RefusingButton::startWaiting(button)) return;
    // The reply can come after the button has been destroyed; the guarded pointer is null by then
    // instead of dangling.
    const QPointer<QAbstractButton> waiting(button);
    Network().route<APIRetStruct<SysArticle>>(
        Route::sysArticle(LanguageType::currentLanguage().value(), type),
        [waiting](const APIRetStruct<SysArticle>& reply) {
            // Both the reply and the error handler end the waiting state; if one of them left it
            // out, the link would keep refusing after that outcome. A reply without a result opens
            // nothing.
            RefusingButton::setRefusing(waiting, false);
            if (reply.result) Platform::UrlOpener::openWebUrl(QUrl(reply.result->url));
        },
        [waiting](const NetworkError&) { RefusingButton::setRefusing(waiting, false); });
}

void HelpViewController::networkForFAQUrl(QAbstractButton* button) {
    if (!RefusingButton::startWaiting(button)) return;
    const QPointer<QAbstractButton> waiting(button);
    const auto region = GlobalVar::shareInstance().selectedRegion();
    // The selected region decides which FAQ is requested. With none selected, the code is derived
    // from the current language instead.
    const QString code = region ? region->FAQCode() : OVRegionModel::parseRegionbyLang(LanguageType::currentLanguage().value());
    Network().route<APIRetStruct<FaqResult>>(
        Route::sysUrl(code, TarvoUrlType::faq),
        [waiting](const APIRetStruct<FaqResult>& reply) {
            // Clears the waiting state first, so the link is usable again whether or not the reply
            // holds an address.
            RefusingButton::setRefusing(waiting, false);
            if (reply.result) Platform::UrlOpener::openWebUrl(QUrl(reply.result->url));
        },
        [waiting](const NetworkError&) { RefusingButton::setRefusing(waiting, false); });
}

void HelpViewController::languageChanged(const LanguageType&) {
    // Reaches the texts that were set through a key. The About section's composed labels are
    // renewed by its own language handler.
    LocalizedKey::refreshLocalization(this);
    // The question rows are measured in the new language.
    for (int i = 0; i < QAView::kRows; ++i) {
        // Each call flips the row and measures it, so two calls leave it as it was but with new
        // heights: an open row closes and opens again. A single call would turn every row over.
        m_qaView->openButtonTapped(i);
        m_qaView->openButtonTapped(i);
    }
}
