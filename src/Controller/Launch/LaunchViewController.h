#pragma once
#include "Components/Languageable.h"
#include "common/LanguageType.h"
#include "common/OVRegionModel.h"

#include <QList>
#include <QLocale>
#include <QWidget>
#include <functional>
#include <optional>

class AnimatedImageView;
class ArrowKeyList;
class QLabel;
class QScrollArea;
class QVMFlatButton;

// The steps of the launch screen.
enum class TAScene { logo = 0, language = 1, region = 2 };

// The window's first content: the logo, then on the first run the language and the region choice,
// then the main window. Started at its region step with a `confirm` closure it is the region chooser
// that the sign-in screens show as a popup: there Confirm stores the region and calls `confirm`, and
// both Confirm and Back close the popup.
class LaunchViewController : public QWidget, public Languageable {
    Q_OBJECT
public:
    static constexpr int kRowPitch = 58;
    explicit LaunchViewController(QWidget* parent = nullptr, std::optional<TAScene> defaultScene = std::nullopt);
    ~LaunchViewController() override;

    // Shows the region chooser as a popup over `presenter`; `confirm` runs once a region was chosen
    // and stored. False when nothing was shown (no presenter, or a chooser is already up there).
    static bool presentRegionChooser(QWidget* presenter, std::function<void()> confirm);
    // The order the region list shows `regions` in, as their indices, top to bottom: the fallback
    // entry ("Other regions", calling code "0") first, then the countries by their names as the
    // language of `locale` sorts them. The list itself keeps its own order, which every lookup of
    // "the first region that matches" relies on.
    static QList<int> regionsInShownOrder(const QList<OVRegionModel>& regions, const QLocale& locale);

    std::optional<TAScene> defaultScene;
    std::function<void()> confirm;
    bool isRegionBackToLanguage = false;

    TAScene scene() const { return m_scene; }
    void setScene(TAScene scene);

    void initLanguageName();
    void nextPage();
    void languageConfirmButtonClick();
    void regionBackButtonClick();
    void regionConfirmButtonClick();
    void cellButtonClicked(QVMFlatButton* sender);
    void languageChanged(const LanguageType& type) override;

    // The parts a user sees.
    AnimatedImageView* loginView() const { return m_loginView; }
    QWidget* languageView() const { return m_languageView; }
    QWidget* regionView() const { return m_regionView; }
    QLabel* languageTitleLabel() const { return m_languageTipLabel; }
    QLabel* regionTitleLabel() const { return m_regionTitleLabel; }
    QVMFlatButton* languageConfirmBtn() const { return m_languageConfirmBtn; }
    QVMFlatButton* regionConfirmBtn() const { return m_regionConfirmBtn; }
    QVMFlatButton* regionBackBtn() const { return m_regionBackBtn; }
    QScrollArea* regionScrollView() const { return m_regionScroll; }
    // The rows of a list, top to bottom.
    QList<QVMFlatButton*> languageRows() const;
    QList<QVMFlatButton*> regionRows() const;
    const QList<LanguageType>& datasourceLanguage() const { return m_datasourceLanguage; }
    const QList<OVRegionModel>& datasourceRegion() const { return m_datasourceRegion; }
    const std::optional<LanguageType>& selectLanguage() const { return m_selectLanguage; }
    const std::optional<OVRegionModel>& selectRegion() const { return m_selectRegion; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupUI();
    QWidget* setupInitWithLanguage();
    QWidget* setupInitWithRegion();
    void reloadScrollview(bool languageList);
    // Lays a list's rows out top to bottom in the order it shows its entries (the region list's
    // follows the application's language), and lets Tab, the arrows, typed letters and a screen
    // reader meet them in that order. The rows are kept: the keyboard stays on the row it is on.
    void placeRows(bool languageList);
    // A preselected region shown as the sixth row or lower becomes the lowest row in view 0.1 s
    // later; any other list is shown from its top.
    void scrollToChosenRow(bool languageList);
    void showRowWhole(QVMFlatButton* row);
    void scrollToIndexWithScroller(int index);
    // Sizes a list's rows and document to the room the list has now.
    void fitRows(bool languageList);
    void languageConfigButStyle();
    void regionConfigButStyle();
    void closeChooser();
    // Shows the language or the region step, reached with the keys or not, and hands it the keyboard.
    void showStep(TAScene scene, bool byKeys);
    // Puts the keyboard on the first control of the step now shown: at once and with its ring when
    // the step was reached with the keys, else as a window that shows does (no ring).
    void keyboardToFirstControl(QWidget* step, bool byKeys);

    TAScene m_scene = TAScene::logo;
    bool m_nextPageScheduled = false;
    bool m_switched = false;
    AnimatedImageView* m_loginView = nullptr;
    QWidget* m_languageView = nullptr;
    QLabel* m_languageTipLabel = nullptr;
    QLabel* m_languageSubLabel = nullptr;
    QWidget* m_languageContainer = nullptr;
    QScrollArea* m_languageScroll = nullptr;
    QVMFlatButton* m_languageConfirmBtn = nullptr;
    QWidget* m_regionView = nullptr;
    QLabel* m_regionTitleLabel = nullptr;
    QLabel* m_regionSubLabel = nullptr;
    QWidget* m_regionContainer = nullptr;
    QScrollArea* m_regionScroll = nullptr;
    // The region list is one Tab stop; the arrow keys and typed letters move through it.
    ArrowKeyList* m_regionKeys = nullptr;
    ArrowKeyList* m_languageKeys = nullptr;
    QVMFlatButton* m_regionBackBtn = nullptr;
    QVMFlatButton* m_regionConfirmBtn = nullptr;
    QList<LanguageType> m_datasourceLanguage;
    QList<OVRegionModel> m_datasourceRegion;
    std::optional<LanguageType> m_selectLanguage;
    std::optional<OVRegionModel> m_selectRegion;
};
