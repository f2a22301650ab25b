// A control owns every widget it makes, also the ones it does not show in its current mode: once it
// is destroyed, no widget of it may remain.
#include "Components/LoadingButton.h"
#include "Components/PairingBlankView.h"
#include "Controller/AccountAuthenticate/View/TextInputView.h"
#include "common/ViewController/PicTextAlertController.h"
#include "Extensions/ImageAssets.h"
#include "support/FakeScheduler.h"

#include <QApplication>
#include <functional>
#include <gtest/gtest.h>

namespace {
qsizetype widgetCount() {
    // A widget released with deleteLater stays in allWidgets until its DeferredDelete event is
    // delivered. Delivering those events first keeps widgets that are already on their way out
    // from being counted as left behind.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return QApplication::allWidgets().size();
}
}

TEST(ControlLifetime, DestroyedControlsLeaveNoWidgetsBehind) {
    // Declared ahead of the cases so that it outlives the controls they build.
    FakeScheduler clock;
    using Mode = TextInputView::TextInputViewMode;
    // The controls are locals of the functions, so construction and destruction both happen inside
    // one call. The text beside a function serves to name the case in a failure message.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"single-line text input", [] { TextInputView input(Mode::defaultSingleline); }},
        {"secure text input", [] { TextInputView input(Mode::secureSingleline); }},
        {"multi-line text input", [] { TextInputView input(Mode::multiline); }},
        {"blank view without a position", [] { PairingBlankView view; }},
        {"blank view with a picture", [] { PairingBlankView view(QStringLiteral("update_success"), QStringLiteral("Done"), 2); }},
        {"picture alert without a picture",
         [] { PicTextAlertController alert(std::nullopt, QStringLiteral("Delete?"), QStringLiteral("Gone for good."), std::nullopt, std::nullopt); }},
        {"picture alert with a picture",
         [] {
             PicTextAlertController alert(ImageAssets::image(QStringLiteral("update_exclamation")), QStringLiteral("Delete?"),
                                          QStringLiteral("Gone for good."), std::nullopt, std::nullopt);
         }},
        {"loading button after loading",
         [] {
             LoadingButton button;
             button.setIsLoading(true);
             button.setIsLoading(false);  // the indicator is taken off the button between loadings
         }},
        {"loading button while loading",
         [] {
             LoadingButton button;
             // The button is destroyed with loading still on, so the indicator has to go while it
             // is in use.
             button.setIsLoading(true);
         }},
    };
    for (const auto& [name, make] : cases) {
        // The count is taken anew for each case, so a leak is charged to the case that made it: if
        // one case turns 3 widgets into 4, it fails, and the next one starts from 4.
        const qsizetype before = widgetCount();
        make();
        EXPECT_EQ(widgetCount(), before) << name;
    }
}
