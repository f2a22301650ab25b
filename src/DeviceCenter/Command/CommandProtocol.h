#pragma once
#include <QByteArray>
#include <QString>

// The face through which the command manager and the dongle's write step see every command.
class CommandProtocol {
public:
    virtual ~CommandProtocol() = default;
    // The complete output report before padding: report ID byte, then the frame.
    virtual QByteArray bincode() const = 0;
    // The key a reply must carry to be matched to this command.
    virtual QString uniqueId() const = 0;
    // The length the dongle pads (zero bytes) the report to; 0 writes it as it is. A longer report
    // is refused, never cut.
    virtual int maxLength() const = 0;
    // The report ID written to; the reply comes on the next one.
    virtual int reportId() const = 0;
    // True for a listener: never written, answered by every notification with its key.
    virtual bool isSync() const = 0;
    // The command's log line, just before it is written.
    virtual void printSendData() const = 0;
};
