#pragma once
#include "Controller/Account/AccountViewController.h"
#include "Controller/Account/View/UserInfoView.h"
#include "Controller/Main/MainViewController.h"
#include "Controller/Main/MenuCellView.h"
#include "support/ShellFixture.h"
#include "support/TestUtil.h"

// The main window with the Account page of a signed-in user at hand.
class AccountPageFixture : public ShellFixture {
protected:
    // The account page of a signed-in user, reached through the sidebar, once the user record is in.
    AccountViewController& openAccount() {
        signIn(QStringLiteral("Ada"));
        MainViewController& main = openMain();
        click(main.cell(5));
        auto* page = qobject_cast<AccountViewController*>(main.page(5));
        EXPECT_NE(page, nullptr);
        EXPECT_TRUE(TestUtil::waitUntil([page] { return page->infoView->user() && page->infoView->user()->email; }));
        return *page;
    }
};
