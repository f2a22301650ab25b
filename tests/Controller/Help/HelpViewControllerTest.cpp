#include "AppDelegate/TAWindowController.h"
#include "Controller/Help/HelpViewController.h"
#include "Controller/Main/MainViewController.h"
#include "Controller/Main/MenuCellView.h"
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
#include <QTest>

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
        TestUtil::waitUntil([this] { return !opened.isEmpty(); }, c.opens ? 3000 : 300);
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

TEST_F(HelpTest, TheVersionLineFollowsTheLanguage) {
    HelpViewController& help = openHelp();
    EXPECT_TRUE(help.aboutView()->versionLabel()->text().startsWith(QStringLiteral("Version: ")));
    EXPECT_EQ(help.aboutView()->titleLabel()->text(), QStringLiteral("About Tarvo Studio"));
    LanguageType::setCurrentLanguage(LanguageType::fr);
    TestUtil::processEvents();
    EXPECT_TRUE(help.aboutView()->versionLabel()->text().startsWith(QStringLiteral("Version: ")));
    EXPECT_EQ(help.aboutView()->titleLabel()->text(), QStringLiteral("À propos de Tarvo Studio"));
    LanguageType::setCurrentLanguage(LanguageType::ja);
    TestUtil::processEvents();
    EXPECT_TRUE(help.aboutView()->versionLabel()->text().startsWith(QStringLiteral("バージョン: ")));
}

} // namespace
