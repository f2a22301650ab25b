#pragma once
#include "Controller/Account/Model/AccountRules.h"
#include "Network/NetworkManager.h"
#include "common/Manager/LogManager.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// One feedback on its way from its form: the screenshots shrunk and the logs packed off the main
// thread, both uploaded side by side, then the feedback itself with what the uploads answered.
// Sent by a signed-in user, each of its requests belongs to the session it was confirmed in, even
// one sent after its uploads (NetworkManager: nothing of it acts once that session has ended).
// It ends once: `finished` tells the outcome on the main thread, or cancel() ends whatever is under
// way (the packing, whose archive and copies are removed; the uploads; the feedback request), after
// which nothing more of it is sent and `finished` is never called.
class FeedbackSending {
public:
    struct Content {
        QString name;
        QString contact;
        QString content;
        AccountType accountType = AccountType::none;
        QString productName;
        QStringList screenshots;  // local files
        bool sendLog = false;
    };
    // Sent, or the text to tell the user why not.
    struct Outcome {
        bool sent = false;
        QString failure;
    };

    static std::shared_ptr<FeedbackSending> start(Content content, std::function<void(const Outcome&)> finished);
    void cancel();
    // Let go while under way, it is cancelled.
    ~FeedbackSending() { cancel(); }
    FeedbackSending(const FeedbackSending&) = delete;
    FeedbackSending& operator=(const FeedbackSending&) = delete;

private:
    FeedbackSending() = default;
    // One of the two uploads.
    struct Upload {
        NetworkManager::Request request;
        bool underWay = false;
        bool done = false;
        std::optional<QString> error;  // as its log line writes it
    };
    template <typename Result>
    void upload(Upload FeedbackSending::*which, const Route& route, const QString& noResult,
                std::function<void(FeedbackSending&, const Result&)> keep);
    void uploadImages(const QList<QByteArray>& images);
    void uploadLogs(const QByteArray& zip);
    void uploadsAnswered();
    void sendFeedback();
    void finish(const Outcome& outcome);
    Route inItsSession(Route route) const;

    std::weak_ptr<FeedbackSending> m_self;
    Content m_content;
    std::function<void(const Outcome&)> m_finished;
    std::optional<quint64> m_session;
    bool m_ended = false;
    Upload m_images;
    Upload m_logs;
    QStringList m_screenshotIds;
    std::optional<QString> m_logFileId;
    LogManager::Packing m_packing;
    bool m_packingUnderWay = false;
    bool m_shrinkingUnderWay = false;
    NetworkManager::Request m_feedbackRequest;
    bool m_feedbackUnderWay = false;
};
