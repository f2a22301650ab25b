#include "AppDelegate/TAWindowController.h"
#include "Controller/Help/HelpViewController.h"
#include "Controller/Main/MainViewController.h"
#include "Controller/Main/MenuCellView.h"
#include "Extensions/TextMeasure.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Platform/UrlOpener.h"
#include "Platform/UserDefaults.h"
#include "common/GlobalVar.h"
#include "common/LanguageType.h"
#include "support/ShellFixture.h"
#include "support/TestUtil.h"

#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

#include <QAccessible>
#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

class HelpTest : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        Platform::UrlOpener::handler() = [this](const QUrl& url) {
            opened << url;
            return true;
        };
    }
    HelpViewController& openHelp() {
        MainViewController& main = openMain();
        click(main.cell(4));
        auto* page = qobject_cast<HelpViewController*>(main.page(4));
        EXPECT_NE(page, nullptr);
        return *page;
    }
    void answerWithUrl(const QString& path, const QString& url) {
        backend.setEnvelope(path, 0, {}, QJsonObject{{"name", "Doc"}, {"url", url}, {"longUpdateTime", 1.7e12}});
    }
    bool waitForRequest(const QString& path) {
        return TestUtil::waitUntil([this, path] { return backend.lastRequest(path).has_value(); });
    }
    QList<QUrl> opened;
};

TEST_F(HelpTest, DocumentLinksSendTheLanguageCodeAndOpenOnlyWebPages) {
    LanguageType::setCurrentLanguage(LanguageType::zh);
    HelpViewController& help = openHelp();
    screenshot(window.get(), QStringLiteral("help"));
    const QString path = QStringLiteral("/app/homePage/sysArticle");
    struct Case {
        QPushButton* link;
        const char* type;
        QString url;
        bool opens;
    };
    const Case cases[] = {{help.termsView()->more1Label(), "1", QStringLiteral("https://example.com/agreement"), true},
                          {help.termsView()->more2Label(), "2", QStringLiteral("http://example.com/privacy"), true},
                          {help.termsView()->more1Label(), "1", QStringLiteral("file:///etc/passwd"), false},
                          {help.termsView()->more2Label(), "2", QStringLiteral("javascript:alert(1)"), false},
                          {help.termsView()->more1Label(), "1", QStringLiteral("tarvo-handler://run"), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        opened.clear();
        backend.clearRequests();
        answerWithUrl(path, c.url);
        click(c.link);
        ASSERT_TRUE(waitForRequest(path));
        const auto request = backend.lastRequest(path);
        EXPECT_EQ(request->queryValue(QStringLiteral("countryCode")), QStringLiteral("zh_CN"));
        EXPECT_EQ(request->queryValue(QStringLiteral("type")), QString::fromLatin1(c.type));
        TestUtil::waitUntil([this] { return !opened.isEmpty(); }, c.opens ? TestUtil::kPatienceMs : 300);
        if (c.opens) {
            ASSERT_EQ(opened.size(), 1);
            EXPECT_EQ(opened[0], QUrl(c.url));
        } else {
            EXPECT_TRUE(opened.isEmpty());
        }
    }
}

TEST_F(HelpTest, AReplyWithoutTheRequiredKeysOpensNothing) {
    HelpViewController& help = openHelp();
    backend.setEnvelope(QStringLiteral("/app/homePage/sysArticle"), 0, {}, QJsonObject{{"url", "https://example.com/x"}});
    click(help.termsView()->more1Label());
    ASSERT_TRUE(waitForRequest(QStringLiteral("/app/homePage/sysArticle")));
    TestUtil::waitUntil([this] { return !opened.isEmpty(); }, 300);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(HelpTest, FaqUsesTheRegionCodeOrTheLanguageWhenNoRegionIsChosen) {
    HelpViewController& help = openHelp();
    const QString path = QStringLiteral("/app/homePage/sysUrl");
    backend.setEnvelope(path, 0, {}, QJsonObject{{"url", "https://example.com/faq"}, {"longUpdateTime", 1.0}});
    const auto region = GlobalVar::shareInstance().selectedRegion();
    ASSERT_TRUE(region.has_value());
    click(help.qaView()->learnMoreLab());
    ASSERT_TRUE(waitForRequest(path));
    EXPECT_EQ(backend.lastRequest(path)->queryValue(QStringLiteral("lang")), region->FAQCode());
    EXPECT_EQ(backend.lastRequest(path)->queryValue(QStringLiteral("type")), QStringLiteral("3"));
    EXPECT_FALSE(backend.lastRequest(path)->query.hasQueryItem(QStringLiteral("langName")));
    ASSERT_TRUE(TestUtil::waitUntil([this] { return opened.size() == 1; }));

}

TEST_F(HelpTest, FaqWithoutARegionAsksWithTheLanguagesCode) {
    LanguageType::setCurrentLanguage(LanguageType::ja);
    openWindow(false);
    Platform::UserDefaults::standard().setValue(UserStore::launchKey, true);
    advance(1.6);
    MainViewController& main = *window->mainViewController();
    ASSERT_FALSE(GlobalVar::shareInstance().selectedRegion().has_value());
    click(main.cell(4));
    auto* help = qobject_cast<HelpViewController*>(main.page(4));
    const QString path = QStringLiteral("/app/homePage/sysUrl");
    click(help->qaView()->learnMoreLab());
    ASSERT_TRUE(waitForRequest(path));
    EXPECT_EQ(backend.lastRequest(path)->queryValue(QStringLiteral("lang")), OVRegionModel::parseRegionbyLang(QStringLiteral("ja_JP")));
}

TEST_F(HelpTest, QuestionsStartCollapsedAndToggleBackToTheirHeight) {
    HelpViewController& help = openHelp();
    QAView* qa = help.qaView();
    for (int row = 0; row < QAView::kRows; ++row) {
        SCOPED_TRACE(row);
        EXPECT_FALSE(qa->isOpen(row));
        EXPECT_FALSE(qa->answer(row)->isVisible());
        const int collapsed = qa->rowHeight(row);
        click(qa->openButton(row));
        EXPECT_TRUE(qa->isOpen(row));
        EXPECT_TRUE(qa->answer(row)->isVisible());
        EXPECT_GT(qa->rowHeight(row), collapsed + 32);
        if (row == 1) {
            TestUtil::processEvents();
            screenshot(window.get(), QStringLiteral("help-expanded"));
        }
        click(qa->openButton(row));
        EXPECT_EQ(qa->rowHeight(row), collapsed);
    }
    // Rows are independent.
    click(qa->openButton(0));
    click(qa->openButton(2));
    EXPECT_TRUE(qa->isOpen(0));
    EXPECT_FALSE(qa->isOpen(1));
    EXPECT_TRUE(qa->isOpen(2));
}

// A question reads as a button that is expanded or collapsed, never also checked; the lines and
// gaps that only separate the page's parts are left out of what a screen reader is shown.
TEST_F(HelpTest, QuestionsReadExpandedOnlyAndTheLinesAreLeftOut) {
    HelpViewController& help = openHelp();
    QAView* qa = help.qaView();
    QAccessibleInterface* question = QAccessible::queryAccessibleInterface(qa->openButton(0));
    for (const bool open : {false, true, false}) {
        SCOPED_TRACE(open);
        if (open != qa->isOpen(0)) click(qa->openButton(0));
        const QAccessible::State state = question->state();
        EXPECT_EQ(question->role(), QAccessible::PushButton);
        EXPECT_TRUE(state.expandable);
        EXPECT_EQ(bool(state.expanded), open);
        EXPECT_EQ(bool(state.collapsed), !open);
        EXPECT_FALSE(state.checkable);
        EXPECT_FALSE(state.checked);
    }
    // No element of the page is a bare line or gap: every one left is a text, a control or holds some.
    QStringList bare;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* at) {
        auto* widget = qobject_cast<QWidget*>(at->object());
        if (widget && at->childCount() == 0 && at->text(QAccessible::Name).isEmpty() && at->role() == QAccessible::Client &&
            !(widget->focusPolicy() & Qt::TabFocus))
            bare << widget->objectName() + QStringLiteral(" (") + QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(")");
        for (int i = 0; i < at->childCount(); ++i) walk(at->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(&help));
    EXPECT_TRUE(bare.isEmpty()) << bare.join(QStringLiteral(", ")).toStdString();
}

// An open question is its question's height + 32 + its answer's height, its answer close under the
// question and 16 points below the row before the next question; the row moves there, and back, over
// 0.25 s on the ease-in-ease-out curve.
TEST_F(HelpTest, AnOpenQuestionIsLaidOutAsMeasuredAndMovesForAQuarterSecond) {
    HelpViewController& help = openHelp();
    QAView* qa = help.qaView();
    auto top = [qa](QWidget* w) { return w->mapTo(qa, QPoint(0, 0)).y(); };
    for (int row = 0; row < QAView::kRows; ++row) {
        SCOPED_TRACE(row);
        QWidget* box = qa->rowBox(row);
        const int closed = box->height();
        EXPECT_EQ(closed, qa->question(row)->height() + 8);
        EXPECT_EQ(qa->rowBottomSpace(row)->height(), 0);
        QVariantAnimation* move = qa->rowAnimation(row);
        // Held where the test puts it, whatever the real time does meanwhile.
        auto holdStill = [move] {
            if (move->state() == QAbstractAnimation::Running) move->pause();
        };
        QSignalSpy started(move, &QAbstractAnimation::stateChanged);
        ASSERT_TRUE(window->rect().contains(centreOf(qa->openButton(row))));
        clickAt(centreOf(qa->openButton(row)));
        holdStill();
        ASSERT_FALSE(started.isEmpty()) << "the row moves";
        EXPECT_EQ(move->duration(), 250);
        const int open = qa->question(row)->height() + 32 + qa->answer(row)->height();
        EXPECT_EQ(qa->rowHeight(row), open);
        // Slow at first, half-way at half time.
        move->setCurrentTime(0);
        EXPECT_EQ(box->height(), closed);
        move->setCurrentTime(62);
        EXPECT_LT(box->height() - closed, (open - closed) / 5) << "a linear move would be a quarter of the way";
        move->setCurrentTime(125);
        EXPECT_NEAR(box->height(), (closed + open) / 2.0, 1.0);
        EXPECT_NEAR(qa->rowBottomSpace(row)->height(), 8, 1);
        move->setCurrentTime(250);
        EXPECT_EQ(move->state(), QAbstractAnimation::Stopped);
        // The page grows around the row as the window system's next pass lays it out.
        TestUtil::processEvents();
        EXPECT_EQ(box->height(), open);
        EXPECT_EQ(qa->rowBottomSpace(row)->height(), 16);
        QLabel* question = qa->question(row);
        QLabel* answer = qa->answer(row);
        ASSERT_TRUE(answer->isVisible());
        const int questionToAnswer = top(answer) - (top(question) + question->height());
        EXPECT_GE(questionToAnswer, 0);
        EXPECT_LE(questionToAnswer, 16) << "the answer sits close under its question";
        EXPECT_LE(answer->geometry().bottom(), box->height()) << "the whole answer is shown";
        QWidget* next = row + 1 < QAView::kRows ? static_cast<QWidget*>(qa->question(row + 1)) : qa->learnMoreLab();
        EXPECT_GE(top(next) - (top(answer) + answer->height()), 16) << "space before what follows";
        if (row == 1) screenshot(window.get(), QStringLiteral("help-expanded-measured"));
        // And back.
        started.clear();
        clickAt(centreOf(qa->openButton(row)));
        holdStill();
        ASSERT_FALSE(started.isEmpty()) << "the row moves back";
        EXPECT_FALSE(answer->isVisible());
        move->setCurrentTime(125);
        EXPECT_NEAR(box->height(), (closed + open) / 2.0, 1.0);
        move->setCurrentTime(250);
        EXPECT_EQ(box->height(), closed);
        EXPECT_EQ(qa->rowBottomSpace(row)->height(), 0);
    }
}

// The texts are measured as a text container of the row's text width lays them out, 5 points kept
// free at each end of every line, and shown the same way: a question only a little narrower than
// the text width wraps onto a second line.
TEST_F(HelpTest, QuestionsWrapAtTheTextWidthLessTheLinePadding) {
    HelpViewController& help = openHelp();
    QAView* qa = help.qaView();
    QLabel* question = qa->question(0);
    const QString text = question->text();
    ASSERT_FALSE(text.isEmpty());
    const qreal oneLine = TextMeasure::width(text, 0, question->font());
    const int lineHeight = static_cast<int>(TextMeasure::height(text, 10 * oneLine, question->font()));
    qa->textWidth = oneLine + 4;
    clickAt(centreOf(qa->openButton(0)));
    EXPECT_TRUE(qa->isOpen(0));
    EXPECT_GE(question->height(), 2 * lineHeight - 1) << "two lines";
    EXPECT_LT(question->contentsRect().width(), oneLine) << "and shown on two lines";
    EXPECT_EQ(qa->rowHeight(0), question->height() + 32 + qa->answer(0)->height());
    // At the full width the question stays on one line.
    clickAt(centreOf(qa->openButton(0)));
    qa->textWidth = oneLine + 10;
    clickAt(centreOf(qa->openButton(0)));
    EXPECT_EQ(question->height(), lineHeight);
    EXPECT_GE(question->contentsRect().width(), oneLine);
}

TEST_F(HelpTest, TheVersionLineFollowsTheLanguage) {
    HelpViewController& help = openHelp();
    EXPECT_TRUE(help.aboutView()->versionLabel()->text().startsWith(QStringLiteral("Version: ")));
    EXPECT_EQ(help.aboutView()->titleLabel()->text(), QStringLiteral("About Tarvo Studio"));
    // Each language sets its colon as its own texts do: French with a no-break space before it,
    // Japanese the full-width colon.
    LanguageType::setCurrentLanguage(LanguageType::fr);
    TestUtil::processEvents();
    EXPECT_TRUE(help.aboutView()->versionLabel()->text().startsWith(QStringLiteral("Version\u00A0: ")));
    EXPECT_EQ(help.aboutView()->titleLabel()->text(), QStringLiteral("À propos de Tarvo Studio"));
    LanguageType::setCurrentLanguage(LanguageType::ja);
    TestUtil::processEvents();
    EXPECT_TRUE(help.aboutView()->versionLabel()->text().startsWith(QStringLiteral("バージョン：")));
}

// Every page of the sidebar starts its content where the window's page title starts, by what the
// window draws: the first column of the title's ink and of the page's ink below it. Content meant
// to stand at the left edge (it starts near the title) starts with it; content set apart (a picture
// in the middle of an empty page) is left alone, but never starts left of the title.
struct EdgeCase {
    const char* name;
    const char* language;
    QSize size;
};

class PagesInTheWindow : public ShellFixture, public ::testing::WithParamInterface<EdgeCase> {
protected:
    // The first column of `area` (window coordinates) in which the window draws anything other
    // than the ground that area shows at its top left corner; -1 for none.
    static int firstInk(const QImage& shot, const QRect& area) {
        const QRect in = area.intersected(shot.rect());
        if (in.isEmpty()) return -1;
        const QColor ground = shot.pixelColor(in.topLeft());
        for (int x = in.left(); x <= in.right(); ++x) {
            for (int y = in.top(); y <= in.bottom(); ++y) {
                const QColor c = shot.pixelColor(x, y);
                if (std::max({std::abs(c.red() - ground.red()), std::abs(c.green() - ground.green()), std::abs(c.blue() - ground.blue())}) > 40)
                    return x;
            }
        }
        return -1;
    }
};

TEST_P(PagesInTheWindow, EveryPageStartsItsContentUnderTheTitle) {
    const EdgeCase c = GetParam();
    LanguageType::setCurrentLanguage(LanguageType(QString::fromLatin1(c.language)));
    signIn(QStringLiteral("Ada"));
    MainViewController& main = openMain();
    window->resize(c.size);
    TestUtil::processEvents();
    constexpr int kTolerance = 3;  // the glyphs' own side bearings, larger in the title's size
    constexpr int kNear = 24;
    for (int row = 0; row < MainViewController::kRowCount; ++row) {
        MenuCellView* cell = main.cell(row);
        ASSERT_TRUE(cell);
        clickAt(centreOf(cell));
        QWidget* page = main.page(row);
        ASSERT_TRUE(page);
        QLabel* title = main.titleLabel();
        ASSERT_TRUE(pump([&] { return page->isVisible() && title->isVisible() && !title->text().isEmpty(); }));
        runClock(1);
        SCOPED_TRACE(::testing::Message() << "page " << row << " (" << page->metaObject()->className() << ")");
        const QImage shot = window->grab().toImage().scaled(window->size());
        const QRect titleArea(title->mapTo(window.get(), QPoint(0, 0)), title->size());
        const int titleInk = firstInk(shot, titleArea);
        ASSERT_GE(titleInk, 0) << "the title draws nothing";
        // The page's own area, without a scroll bar at its right.
        const QRect pageArea(page->mapTo(window.get(), QPoint(0, 0)), QSize(page->width() - 16, page->height()));
        const int pageInk = firstInk(shot, pageArea);
        if (pageInk < 0) continue;
        EXPECT_GE(pageInk, titleInk - kTolerance) << "the content starts left of the title";
        if (pageInk < titleInk + kNear) {
            EXPECT_LE(pageInk, titleInk + kTolerance) << "the content starts right of the title";
        }
    }
    screenshot(window.get(), QStringLiteral("page-edges-%1").arg(QLatin1String(c.name)));
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndSizes, PagesInTheWindow,
                         ::testing::Values(EdgeCase{"en", "en", QSize(900, 620)}, EdgeCase{"de", "de", QSize(900, 620)},
                                           EdgeCase{"ja", "ja", QSize(900, 620)}, EdgeCase{"en_large", "en", QSize(1400, 900)},
                                           EdgeCase{"de_large", "de", QSize(1400, 900)}),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

} // namespace
