// The account centre's boxes, rows and sheets on their own, driven through their widgets.
#include "AccountShots.h"

#include "Components/GQImagePickerView.h"
#include "Components/StateButton.h"
#include "Controller/Account/View/EditUserInfoView.h"
#include "Controller/Account/View/FeedbackProductView.h"
#include "Controller/Account/View/FeedbackProductViewItem.h"
#include "Controller/Account/View/FeedbackView.h"
#include "Controller/Account/View/RegionSelectView.h"
#include "Components/RecordListView.h"
#include "Controller/Account/View/RegisterCellView.h"
#include "Controller/Account/View/RegisterListModel.h"
#include "Controller/Account/View/RegisterListView.h"
#include "Controller/Account/View/RegisterNoCellView.h"
#include "Controller/Account/View/RegisterProductCellView.h"
#include "Controller/Account/View/RegisterProductListModel.h"
#include "Controller/Account/View/RegisterProductView.h"
#include "Controller/Account/View/UserInfoView.h"
#include "Controller/AccountAuthenticate/Model/UserStore.h"
#include "Controller/AccountAuthenticate/View/TextInputView.h"
#include "Platform/UserDefaults.h"
#include "common/GlobalVar.h"
#include "support/FakeScheduler.h"
#include "support/InMemorySecretStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTimeZone>
#include "Extensions/StringLocalizable.h"
#include "Extensions/ViewPopup.h"
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <QTest>

namespace {
// Puts the account centre's views into small windows without the main window around them, feeds
// them users, records or products, then types and clicks through QTest and reads the result back
// from labels, models and button states. Region, language, stored user and secrets are shared by
// the whole process, so the fixture resets the region and the sign-in state before a test, and
// tests that change the language put English back. Actions a view would hand to its page are
// replaced by lambdas that record what was handed over. Views built on the stack are declared
// before their stage, because the stage has to go first.
SerialNumber record(const QString& id, const QString& sn) { return SerialNumber{id, sn, std::nullopt, "2026-01-02", "2026-01-01"}; }

// The region is process-wide, so views that already exist react too: the signed-out box changes
// its wording on this call alone. The value is the calling code as text, which the edit sheet's
// code menu later shows as "44".
void setRegion(const QString& name, const QString& value) {
    GlobalVar::shareInstance().setSelectedRegion(OVRegionModel::instance(name, value, QString()));
}

// A dark stage that holds one view at a given size.
struct Stage {
    QWidget window;
    // Not owned. The view must outlive the stage, which holds when it is declared first, since
    // locals are destroyed in reverse order. Without the hand-back in the destructor, the window
    // would delete a child that lives on the stack.
    QWidget* shown;
    // The view stays the test's: it is taken back before the window goes.
    ~Stage() { shown->setParent(nullptr); }
    // A default QSize is invalid, so the window then takes the view's size plus a 12 pixel margin
    // on each side: a 672 x 142 view gets a 696 x 166 window. Sheets pass a larger window size of
    // their own.
    explicit Stage(QWidget* view, QSize size, QSize windowSize = {}) : shown(view) {
        // The rule names the window by its object name. A bare QWidget rule would cascade into the
        // view under test and recolour it.
        window.setStyleSheet(QStringLiteral("QWidget#stage{background:#2A2A2A;}"));
        window.setObjectName(QStringLiteral("stage"));
        window.resize(windowSize.isValid() ? windowSize : size + QSize(24, 24));
        // Parented before the window is shown, so that showing the window shows the view with it.
        // A child added to a visible window stays hidden until it is shown itself.
        view->setParent(&window);
        view->setGeometry(12, 12, size.width(), size.height());
        window.show();
        QApplication::processEvents();
    }
};

class AccountViews : public ::testing::Test {
protected:
    // Undoes what an earlier test may have left in the process: secrets, the stored user and the
    // region. Tests therefore start signed out in the United Kingdom, and those that need a user
    // call signIn() first.
    void SetUp() override {
        InMemorySecretStore::shared().setAvailable(true);
        InMemorySecretStore::shared().clear();
        Platform::UserDefaults::standard().remove(UserStore::UserKey);
        setRegion("United Kingdom", "44");
    }
    // The assertion needs a function returning void, and on failure it leaves only this helper,
    // not the test that called it.
    void signIn() { ASSERT_TRUE(UserStore::saveToken(QStringLiteral("token-1"))); }
};
} // namespace

TEST_F(AccountViews, UserCardShowsNoneForAbsentFieldsAndTheDistrictRules) {
    UserInfoView card;
    User user;
    user.id = "u1";
    card.setUser(user);
    // Only the id is set, so these rows have no value at all and read "None". Row 4, the district,
    // has a fallback of its own and is checked apart.
    for (int row : {0, 1, 2, 3}) EXPECT_EQ(card.valueText(row), QStringLiteral("None")) << row;
    EXPECT_EQ(card.valueText(4), QStringLiteral("United Kingdom"));

    user.email = "ann@example.com";
    // An empty phone is a value, unlike an absent one: its row shows empty text, not "None".
    user.phone = "";
    user.sex = User::Gender::No_binary;
    user.countryName = "France";
    card.setUser(user);
    EXPECT_EQ(card.valueText(0), QStringLiteral("ann@example.com"));
    EXPECT_EQ(card.valueText(1), QString());
    EXPECT_EQ(card.valueText(2), QStringLiteral("No-binary"));
    // The application's region, not a country named in the record.
    EXPECT_EQ(card.valueText(4), QStringLiteral("United Kingdom"));

    // The district shows province and city joined by a space, but a name that is both is shown
    // once: "上海市" twice gives "上海市", while "广东省" and "深圳市" give "广东省 深圳市".
    user.provinceName = "上海市";
    user.cityName = "上海市";
    card.setUser(user);
    EXPECT_EQ(card.valueText(4), QStringLiteral("上海市"));
    user.provinceName = "广东省";
    user.cityName = "深圳市";
    card.setUser(user);
    EXPECT_EQ(card.valueText(4), QStringLiteral("广东省 深圳市"));
    // With the city gone, the province alone is not shown, although it is still "广东省"; the row
    // falls back to the selected region.
    user.cityName.reset();
    card.setUser(user);
    EXPECT_EQ(card.valueText(4), QStringLiteral("United Kingdom"));

    int edits = 0;
    card.editAction = [&edits] { ++edits; };
    Stage stage(&card, QSize(672, card.sizeHint().height()));
    QTest::mouseClick(card.editButton, Qt::LeftButton);
    EXPECT_EQ(edits, 1);
    saveShot(&stage.window, "user-card");

    // Measured after the stage has given the card its width of 672, so both heights belong to the
    // same width. The new address is 132 characters without a space, and the card must ask for
    // more height to hold it.
    const int before = card.sizeHint().height();
    user.email = QString(120, 'w') + "@example.com";
    card.setUser(user);
    EXPECT_GT(card.sizeHint().height(), before);
}

TEST_F(AccountViews, SignedOutPlaceholderInvitesSignIn) {
    RegisterListView box;
    int logins = 0, registers = 0;
    box.loginAction = [&logins] { ++logins; };
    box.registerAction = [&registers] { ++registers; };
    // An empty list means two things: signed out, as here, the placeholder invites to log in;
    // signed in, it reads "None" and offers the register button.
    box.setSerialNumbers({});
    Stage stage(&box, QSize(672, 142));
    EXPECT_EQ(box.placeholderRow()->contentLabel->text(), QStringLiteral("Log in to register products"));
    EXPECT_TRUE(box.placeholderRow()->registerButton->isHidden());
    EXPECT_TRUE(box.registerButton->isHidden());
    EXPECT_EQ(box.scrollViewBottom(), 58);
    // The whole row is the target, and while signed out a click on it asks for the login and not
    // for a registration.
    QTest::mouseClick(box.placeholderRow(), Qt::LeftButton);
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(registers, 0);

    // Nothing is called on the box after this: it has to pick up the new region by itself, and
    // with code 86 its texts speak of binding instead of registering.
    setRegion("China", "86");
    EXPECT_EQ(box.placeholderRow()->contentLabel->text(), QStringLiteral("Log in to bind Products"));
    EXPECT_EQ(box.registerPruductTitleLabel->text(), QStringLiteral("Bind your product"));
    saveShot(&stage.window, "register-box-signed-out");
}

TEST_F(AccountViews, RegisteredRowsShowTheirOwnProductsPictures) {
    // Comes before the box gets its records, as a signed-out box shows the login placeholder for
    // an empty list.
    signIn();
    RegisterListView box;
    // Optional, so that an action that was not called can be told from one called with a record.
    std::optional<SerialNumber> deleted;
    box.deleteAction = [&deleted](const std::optional<SerialNumber>& s) { deleted = s; };
    // The pictures follow the start of the serial number whatever its case: "r470002" still gets
    // the name picture "Parlon2_name".
    box.setSerialNumbers({record("1", "R830001"), record("2", "r470002"), record("3", "R480003"), record("4", "R480004")});
    Stage stage(&box, QSize(672, 354));
    RegisterListModel* rows = box.model();
    ASSERT_EQ(rows->rowCount(), 4);
    EXPECT_EQ(rows->index(0).data(RegisterListModel::CoverPictureRole).toString(), QStringLiteral("device_img_dlon"));
    EXPECT_EQ(rows->index(1).data(RegisterListModel::NamePictureRole).toString(), QStringLiteral("Parlon2_name"));
    EXPECT_EQ(box.tableView->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(box.scrollViewBottom(), 86);
    saveShot(&stage.window, "register-box-four-rows");

    // The delete button painted on the second row deletes the second record.
    QTest::mouseClick(box.tableView->viewport(), Qt::LeftButton, Qt::NoModifier, box.deleteButtonRect(1).center());
    // Asserted rather than expected, since the next line reads through the optional.
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->id, QStringLiteral("2"));

    // A serial number without a known product: no picture, not the Dialon's the row had before.
    box.setSerialNumbers({record("9", "R48"), record("8", "Q1100008")});
    ASSERT_EQ(rows->rowCount(), 2);
    // "R48" is only a prefix and "Q1100008" starts like no known product, so neither has a
    // picture. The serial number itself is still shown, so the user can see and delete the row.
    EXPECT_TRUE(rows->index(0).data(RegisterListModel::CoverPictureRole).toString().isEmpty());
    EXPECT_TRUE(rows->index(1).data(RegisterListModel::NamePictureRole).toString().isEmpty());
    EXPECT_EQ(rows->index(0).data(RegisterListModel::SerialNumberRole).toString(), QStringLiteral("R48"));
    EXPECT_EQ(rows->index(0).data(Qt::DisplayRole).toString(), QStringLiteral("R48"));
    // The policy follows the number of rows on each new list: four rows let the bar appear when
    // needed, two switch it off again.
    EXPECT_EQ(box.tableView->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    box.setSerialNumbers({});
    EXPECT_FALSE(box.tableView->isVisibleTo(&box));
    EXPECT_EQ(box.placeholderRow()->contentLabel->text(), QStringLiteral("None"));
    EXPECT_TRUE(box.placeholderRow()->registerButton->isVisibleTo(&box));
    UserStore::clearUserDataForLogout();
}

TEST_F(AccountViews, SerialNumberEntryChecksWhileTyping) {
    RegisterProductView sheet;
    Stage stage(&sheet, QSize(480, 188), QSize(520, 420));
    QLineEdit* field = sheet.SNInputView->textField();
    // Three outcomes are told apart. "R47" is a known start but too short: the button waits and no
    // error shows. "R470" has a fourth character and can be sent. "X4700" and "ZR47" are refused
    // with a message, the latter because the known prefix must stand at the very start.
    const struct {
        const char* typed;
        bool clickable;
        const char* error;  // nullptr: hidden
    } cases[] = {
        {"R47", false, nullptr},
        {"R470", true, nullptr},
        {"X4700", false, "This product is not supported or was entered incorrectly"},
        {"r83123456", true, nullptr},
        {"ZR47", false, "This product is not supported or was entered incorrectly"},
    };
    for (const auto& c : cases) {
        // Cleared with keys, not with a setter, so that the field's checks run as they do for a
        // user, one character after another.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        EXPECT_EQ(sheet.registerButton->buttonState() == StateButton::ButtonState::clickable, c.clickable) << c.typed;
        if (c.error) {
            EXPECT_EQ(sheet.errorLabel->text(), QString::fromLatin1(c.error)) << c.typed;
            EXPECT_TRUE(sheet.errorLabel->isVisible());
        } else {
            // No value means no error line. That differs from the empty string which clearing the
            // field leaves, so typing "R47" after the clear must also take the blank line away.
            EXPECT_FALSE(sheet.error()) << c.typed;
        }
    }
    // Twenty characters: the first 14 stay and they are valid.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(sheet.error(), QString());  // a cleared entry shows a blank error line
    QTest::keyClicks(field, QStringLiteral("R48ABCDEFGHIJKLMNOPQ"));
    // "R48" and the eleven letters A to K make the 14 characters that stay; L to Q are dropped.
    EXPECT_EQ(sheet.SNInputView->text(), QStringLiteral("R48ABCDEFGHIJK"));
    EXPECT_EQ(sheet.registerButton->buttonState(), StateButton::ButtonState::clickable);

    QStringList sent;
    sheet.registerSNAction = [&sent](const QString& text) {
        sent.append(text);
        return false;
    };
    QTest::mouseClick(sheet.registerButton, Qt::LeftButton);
    // The action gets the shortened text that the field shows, not the twenty characters typed.
    EXPECT_EQ(sent, QStringList{"R48ABCDEFGHIJK"});
    saveShot(&stage.window, "register-sheet-typing");
}

TEST_F(AccountViews, CandidateListShowsWhatCanBeRegistered) {
    RegisterProductView sheet;
    Stage stage(&sheet, QSize(480, 188), QSize(520, 520));
    // Products are shared pointers, so a tick set in the sheet can be read from the test's own
    // list afterwards.
    auto make = [](std::optional<QString> sn, bool registered) {
        auto p = std::make_shared<Product>();
        p->serialNum = std::move(sn);
        p->registered = registered;
        return p;
    };
    // A single candidate already puts the sheet in its selected state, with a list height of 75.
    sheet.setProducts({make("R480001", false)});
    EXPECT_EQ(sheet.scrollViewHeight(), 75);
    EXPECT_EQ(sheet.state(), RegisterProductView::State::selected);
    const QList<std::shared_ptr<Product>> products{make("R480001", false), make("R830002", true), make(std::nullopt, false),
                                                   make("R470003", false), make("r480004", false)};
    sheet.setProducts(products);
    // Five rows take 226, not five times 75, so the list is capped and its lower rows have to be
    // scrolled to.
    EXPECT_EQ(sheet.scrollViewHeight(), 226);
    EXPECT_EQ(sheet.titleLabel->text(), QStringLiteral("Select the product you want to register"));
    EXPECT_EQ(sheet.registerButton->buttonState(), StateButton::ButtonState::disabled);
    RegisterProductListModel* rows = sheet.model();
    ASSERT_EQ(rows->rowCount(), 5);
    EXPECT_FALSE(rows->index(1).flags() & Qt::ItemIsUserCheckable);
    EXPECT_EQ(rows->index(1).data(RegisterProductListModel::StatusRole).toString(), QStringLiteral("Registered"));
    // No serial number: shown, but as not registrable.
    EXPECT_FALSE(rows->index(2).flags() & Qt::ItemIsUserCheckable);
    EXPECT_EQ(rows->index(2).data(RegisterProductListModel::StatusRole).toString(), QStringLiteral("No serial number"));
    EXPECT_TRUE(rows->index(0).flags() & Qt::ItemIsUserCheckable);

    QList<std::shared_ptr<Product>> chosen;
    sheet.registerProductsAction = [&chosen](const QList<std::shared_ptr<Product>>& list) { chosen = list; };
    // Nothing is ticked yet, so a click on the disabled button must hand nothing on.
    QTest::mouseClick(sheet.registerButton, Qt::LeftButton);
    EXPECT_TRUE(chosen.isEmpty());
    // The box painted on a row ticks it.
    auto clickBox = [&sheet, rows](int row) {
        // Scrolled first, because the rectangle is used as a position in the viewport and a row
        // out of view could not be hit there.
        sheet.tableView->scrollTo(rows->index(row));
        QTest::mouseClick(sheet.tableView->viewport(), Qt::LeftButton, Qt::NoModifier, sheet.selectButtonRect(row).center());
    };
    // Ticked from the bottom up on purpose: the chosen products come back in row order, R480001
    // before R470003, not in the order of the clicks.
    clickBox(3);
    clickBox(0);
    EXPECT_TRUE(products[0]->selected);
    EXPECT_EQ(sheet.registerButton->buttonState(), StateButton::ButtonState::clickable);
    saveShot(&stage.window, "register-sheet-candidates");
    QTest::mouseClick(sheet.registerButton, Qt::LeftButton);
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen[0]->serialNum, QStringLiteral("R480001"));
    EXPECT_EQ(chosen[1]->serialNum, QStringLiteral("R470003"));
}

namespace {
// The province and city picker put in the place of a sheet of the edit sheet's size, as the edit
// sheet opens it.
struct PickerStage {
    // Must stay the first member: members are initialised in the order they are declared, and the
    // sheet takes this widget as its parent.
    QWidget host;
    QWidget* sheet = new QWidget(&host);
    // Made without a parent; replaceShow() puts it in the sheet's place, which needs the host
    // shown and the sheet laid out beforehand.
    RegionSelectView* picker = new RegionSelectView;
    PickerStage() {
        host.resize(900, 700);
        sheet->setGeometry(100, 100, 392, 305);
        host.show();
        ViewPopup::replaceShow(picker, sheet);
        QApplication::processEvents();
    }
};
} // namespace

// The picker's column headers read as headers in every language: the city's starts with a capital
// wherever the language has capitals, as the province's does.
TEST_F(AccountViews, ThePickersHeadersStartWithACapitalInEveryLanguage) {
    for (const LanguageType& language : LanguageType::supportTypes()) {
        SCOPED_TRACE(language.value().toStdString());
        // Set before the stage is built, so that the picker is made in this language; a new stage
        // is built for each one.
        LanguageType::setCurrentLanguage(language);
        PickerStage stage;
        RegionSelectView* picker = stage.picker;
        // Read before a province is chosen, while the column still shows its header.
        const QString province = picker->selectedProvinceLabel->text();
        // A province of several cities (one of a single city is chosen at once).
        const auto several = std::find_if(picker->provinces.begin(), picker->provinces.end(), [](const auto& p) { return p.city.size() > 1; });
        // The search ends at end() when nothing matches, and the next lines read through the
        // iterator, so the test must stop here.
        ASSERT_NE(several, picker->provinces.end());
        const auto labels = picker->itemLabels();
        const auto label = std::find_if(labels.begin(), labels.end(), [&several](QLabel* l) { return l->text() == several->name; });
        ASSERT_NE(label, labels.end());
        QTest::mouseClick(*label, Qt::LeftButton);
        QApplication::processEvents();
        ASSERT_TRUE(picker->showsCities());
        for (const QString& header : {province, picker->selectedCityLabel->text()}) {
            ASSERT_FALSE(header.isEmpty());
            // Tests for "not lower case" instead of "upper case", because characters of scripts
            // without capitals, such as Chinese, are neither.
            EXPECT_FALSE(header.front().isLower()) << header.toStdString();
        }
    }
    LanguageType::setCurrentLanguage(LanguageType::en);
}

TEST_F(AccountViews, ProvincePickerReachesEveryProvinceAndCity) {
    // Chinese only while the picker is made, then English again. The names checked below stay
    // Chinese, while the city header is compared through localizable() and so follows the current
    // language.
    LanguageType::setCurrentLanguage(LanguageType::zh);
    PickerStage stage;
    QWidget& host = stage.host;
    QWidget* sheet = stage.sheet;
    RegionSelectView* picker = stage.picker;
    LanguageType::setCurrentLanguage(LanguageType::en);
    ASSERT_EQ(picker->provinces.size(), 31);
    EXPECT_EQ(picker->confirmButton->buttonState(), StateButton::ButtonState::disabled);
    EXPECT_FALSE(sheet->isVisible());
    saveShot(&host, "province-picker");

    // Every province label lies inside the scrolled area, within the picker's width, and the area
    // scrolls down to the last one.
    const auto labels = picker->itemLabels();
    ASSERT_EQ(labels.size(), 31);
    QLabel* last = labels.last();
    // The last label in the list need not be the lowest on screen, so the lowest is found by its
    // position.
    QLabel* lowest = *std::max_element(labels.begin(), labels.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
    for (QLabel* label : labels) EXPECT_LE(label->geometry().right(), RegionSelectView::kWidth);
    EXPECT_LE(lowest->geometry().bottom(), picker->contentView->height());
    picker->scrollView->ensureWidgetVisible(lowest);
    QApplication::processEvents();
    // A value above zero shows that the list really is taller than its view; otherwise the
    // scrolling checks would prove nothing.
    EXPECT_GT(picker->scrollView->verticalScrollBar()->value(), 0);
    // The picker draws a scroll bar of its own, which has to keep step with the scroll view's.
    EXPECT_EQ(picker->scroller->value(), picker->scrollView->verticalScrollBar()->value());
    const QPoint onScreen = last->mapTo(picker->scrollView->viewport(), QPoint(2, 2));
    EXPECT_TRUE(picker->scrollView->viewport()->rect().contains(onScreen));
    QTest::mouseClick(last, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(picker->selectedProvince()->name, QStringLiteral("新疆维吾尔自治区"));
    // A province with several cities switches the columns to its cities; picking a city switches
    // back to the provinces and frees Confirm.
    EXPECT_TRUE(picker->showsCities());
    EXPECT_EQ(picker->selectedCityLabel->text(), localizable(QStringLiteral("town/city")));
    const auto cities = picker->itemLabels();
    ASSERT_EQ(cities.size(), 14);
    picker->scrollView->ensureWidgetVisible(cities.last());
    QTest::mouseClick(cities.last(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(picker->selectedCity()->name, QStringLiteral("阿勒泰地区"));
    EXPECT_FALSE(picker->showsCities());
    EXPECT_EQ(picker->confirmButton->buttonState(), StateButton::ButtonState::clickable);

    // A municipality has one city: choosing it selects both at once.
    QTest::mouseClick(picker->itemLabels().first(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(picker->selectedCity()->name, QStringLiteral("北京市"));
    EXPECT_FALSE(picker->showsCities());

    QStringList handed;
    picker->confirmAction = [&handed](const QString& p, const QString& c) { handed = {p, c}; };
    QTest::mouseClick(picker->confirmButton, Qt::LeftButton);
    EXPECT_EQ(handed, (QStringList{"北京市", "北京市"}));
    // Confirming undoes the replacement: the sheet is shown again and the picker hidden, though it
    // still exists and is used below.
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(picker->isVisible());

    // A known province with a city that is not in its list keeps the province, leaves the city
    // unset and so holds Confirm back.
    picker->setDefaultProvinceAndCity("广东省", "火星市");
    EXPECT_EQ(picker->selectedProvince()->name, QStringLiteral("广东省"));
    EXPECT_FALSE(picker->selectedCity());
    EXPECT_EQ(picker->confirmButton->buttonState(), StateButton::ButtonState::disabled);
    // Deleted by the test while the host still stands. A deleted widget leaves its parent's
    // children, so the host cannot delete it a second time.
    delete picker;
}

TEST_F(AccountViews, FeedbackFormChecksWhileTyping) {
    signIn();
    FeedbackView form;
    Stage stage(&form, QSize(406, 477), QSize(460, 520));
    EXPECT_EQ(form.confirmButton->buttonState(), StateButton::ButtonState::disabled);
    // One character in each of the three fields is enough to free Confirm; a contact of "a" does
    // not hold it back while typing.
    QTest::keyClicks(form.nameTextField->textField(), QStringLiteral("A"));
    QTest::keyClicks(form.contactInfoTextField->textField(), QStringLiteral("a"));
    QTest::keyClicks(form.contentTextView->multilineTextView(), QStringLiteral("b"));
    EXPECT_EQ(form.confirmButton->buttonState(), StateButton::ButtonState::clickable);
    QTest::keyClick(form.nameTextField->textField(), Qt::Key_Backspace);
    // An emptied name has an error with blank text: the field is marked and Confirm goes off, but
    // no message is written.
    EXPECT_EQ(form.nameError(), QString());
    EXPECT_EQ(form.nameTextField->state(), TextInputView::TextInputViewState::error);
    EXPECT_EQ(form.confirmButton->buttonState(), StateButton::ButtonState::disabled);

    form.contentTextView->multilineTextView()->setFocus();
    // Inserted in one step after the "b" typed above, so the text is 601 characters long. It is
    // kept over the limit of 500 and reported, not cut.
    form.contentTextView->multilineTextView()->insertPlainText(QString(600, 'x'));
    EXPECT_EQ(form.contentError(), QStringLiteral("Enter no more than 500 characters"));
    EXPECT_EQ(form.contentBottom(), 44);
    // The scrolled content grows by 20 to make room for the error line, so the controls below it
    // are not covered.
    EXPECT_EQ(form.scrollContentView->height(), FeedbackView::kContentHeight + 20);
    ASSERT_TRUE(form.contentErrorLabel);
    EXPECT_TRUE(form.contentErrorLabel->isVisible());
    saveShot(&stage.window, "feedback-errors");

    // Clicked twice to see the box go on and off again; the property names the picture it then
    // shows.
    QTest::mouseClick(form.sendLogClickBox, Qt::LeftButton);
    EXPECT_TRUE(form.sendLog());
    QTest::mouseClick(form.sendLogClickBox, Qt::LeftButton);
    EXPECT_FALSE(form.sendLog());
    EXPECT_EQ(form.sendLogClickBox->property("checkImage").toString(), QStringLiteral("check_normal"));
    UserStore::clearUserDataForLogout();
}

TEST_F(AccountViews, ProductPickerOutlinesTheChoiceAndThrottlesClicks) {
    // Created before the picker, and moved by hand further down, so the throttle's second passes
    // without real waiting.
    FakeScheduler clock;
    FeedbackProductView picker;
    // The choice is set before reloadData(), which builds the items from it; the last of the eight
    // products is item 7.
    picker.selectedProduct = FeedbackProductView::productModels().last();
    picker.reloadData();
    Stage stage(&picker, QSize(406, 477), QSize(440, 520));
    ASSERT_EQ(picker.items().size(), 8);
    EXPECT_TRUE(picker.items()[7]->isSelected());
    QTest::mouseClick(picker.items()[4], Qt::LeftButton);
    EXPECT_EQ(picker.selectedProduct->value("name"), QStringLiteral("KIVO480 USB-C"));
    EXPECT_TRUE(picker.items()[4]->isSelected());
    EXPECT_FALSE(picker.items()[7]->isSelected());
    // A second product within the second goes through (each item has its own throttle); the same
    // item again is dropped until a second has passed.
    QTest::mouseClick(picker.items()[0], Qt::LeftButton);
    EXPECT_EQ(picker.selectedProduct->value("name"), QStringLiteral("DIALON"));
    QTest::mouseClick(picker.items()[4], Qt::LeftButton);
    // Still DIALON: item 4 was clicked less than a second ago on the fake clock, so this click is
    // dropped.
    EXPECT_EQ(picker.selectedProduct->value("name"), QStringLiteral("DIALON"));
    clock.advanceSeconds(1.0);
    QTest::mouseClick(picker.items()[4], Qt::LeftButton);
    EXPECT_EQ(picker.selectedProduct->value("name"), QStringLiteral("KIVO480 USB-C"));
    saveShot(&stage.window, "feedback-product-picker");
}

TEST_F(AccountViews, EditSheetInputRules) {
    setRegion("China", "86");
    EditUserInfoView sheet;
    User user;
    user.id = "u";
    // Longer than the limit of 20. A name loaded from the user is shown whole and refused on
    // Confirm, while typing stops at 20: the 25 letters typed further down leave 20.
    user.nickname = QString(30, 'n');
    user.phone = "13800138000";
    user.provinceName = "北京市";
    user.cityName = "北京市";
    sheet.setUser(user);
    Stage stage(&sheet, QSize(392, 305), QSize(440, 360));
    EXPECT_EQ(sheet.nameTextField->text().size(), 30);
    EXPECT_EQ(sheet.regionTextField->text(), QStringLiteral("北京市"));
    EXPECT_FALSE(sheet.phoneCodeMenu->isVisible());
    // 108 with the district row shown; the e-mail account below, which has no such row, gets 64.
    EXPECT_EQ(sheet.regionHeight(), 108);
    int confirms = 0;
    sheet.confirmAction = [&confirms](const EditUserInfoView::Info&) {
        ++confirms;
        return false;
    };
    QTest::mouseClick(sheet.confirmButton, Qt::LeftButton);
    EXPECT_EQ(sheet.error(), QStringLiteral("Enter no more than 20 characters"));
    EXPECT_TRUE(sheet.nameError());
    EXPECT_EQ(confirms, 0);

    // E-mail editing drops spaces and letters outside the basic alphabet as they are typed.
    QTest::keyClicks(sheet.accountTextField, QStringLiteral("a b"));
    QTest::sendKeyEvent(QTest::Click, sheet.accountTextField, Qt::Key_unknown, QStringLiteral("\u00e9"), Qt::NoModifier);
    QTest::keyClicks(sheet.accountTextField, QStringLiteral("c@x.io"));
    EXPECT_EQ(sheet.accountTextField->text(), QStringLiteral("abc@x.io"));
    // Typing takes away the error that the refused Confirm had left.
    EXPECT_FALSE(sheet.error());
    sheet.nameTextField->selectAll();
    QTest::keyClick(sheet.nameTextField, Qt::Key_Backspace);
    EXPECT_EQ(sheet.confirmButton->buttonState(), StateButton::ButtonState::disabled);
    QTest::keyClicks(sheet.nameTextField, QString(25, 'k'));
    EXPECT_EQ(sheet.nameTextField->text(), QString(20, 'k'));
    QTest::mouseClick(sheet.confirmButton, Qt::LeftButton);
    EXPECT_EQ(confirms, 1);
    EXPECT_EQ(sheet.info.email, QStringLiteral("abc@x.io"));
    saveShot(&stage.window, "edit-sheet-phone-account");

    // Dates go in as Gregorian "yyyy-MM-dd"; anything before 1900 is ignored.
    sheet.dateChanged(QDateTime(QDate(1985, 3, 9), QTime(12, 0)), false);
    EXPECT_EQ(sheet.brithdayTextField->text(), QStringLiteral("1985-03-09"));
    sheet.dateChanged(QDateTime(QDate(1899, 12, 31), QTime(12, 0), QTimeZone::utc()), true);
    // The date from 1899 changes nothing, so the birthday accepted just before is still the one to
    // be sent.
    EXPECT_EQ(sheet.info.birthday, QStringLiteral("1985-03-09"));
}

TEST_F(AccountViews, EditSheetForEmailAccountsShowsButDoesNotSendThePreselectedCallingCode) {
    setRegion("United Kingdom", "44");
    EditUserInfoView sheet;
    User user;
    user.id = "u";
    user.nickname = "Ann";
    // An account with an e-mail address edits its phone number instead, so the account field takes
    // digits and the calling-code menu stands beside it.
    user.email = "ann@example.com";
    sheet.setUser(user);
    Stage stage(&sheet, QSize(392, 305), QSize(440, 360));
    EXPECT_TRUE(sheet.phoneCodeMenu->isVisible());
    EXPECT_EQ(sheet.phoneCodeMenu->currentText(), QStringLiteral("44"));
    EXPECT_EQ(sheet.regionHeight(), 64);
    EXPECT_FALSE(sheet.regionBox->isVisible());
    QTest::keyClicks(sheet.accountTextField, QStringLiteral("07a700 900123456789012"));
    // The letter and the space are dropped, leaving 20 digits. That is too long for a phone
    // number, but it is refused only on Confirm, and the action is not called.
    EXPECT_EQ(sheet.accountTextField->text(), QStringLiteral("07700900123456789012"));
    std::optional<EditUserInfoView::Info> handed;
    sheet.confirmAction = [&handed](const EditUserInfoView::Info& info) {
        handed = info;
        return false;
    };
    QTest::mouseClick(sheet.confirmButton, Qt::LeftButton);
    EXPECT_EQ(sheet.error(), QStringLiteral("Incorrect phone number format"));
    EXPECT_FALSE(handed);
    sheet.accountTextField->selectAll();
    QTest::keyClicks(sheet.accountTextField, QStringLiteral("07700900123"));
    QTest::mouseClick(sheet.confirmButton, Qt::LeftButton);
    ASSERT_TRUE(handed);
    // The menu shows "44", yet no code is handed on: preselecting it from the region does not
    // count as the user's choice.
    EXPECT_FALSE(handed->geoCode) << "a calling code nobody picked was handed on";
    EXPECT_EQ(handed->phone, QStringLiteral("07700900123"));
    saveShot(&stage.window, "edit-sheet-email-account");
}
