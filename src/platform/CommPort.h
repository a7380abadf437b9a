#pragma once
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QString>

#include <cstdint>
#include <functional>

class QTimer;
class TBlockingCaller;

// The serial-port component of the link. It lives on the thread that creates it
// (the main thread); Connect, Disconnect, FlushBuffers and SendData may be called
// from any thread and are carried to it by a blocking call. The receive event runs
// on that thread at every polling tick that finds bytes, with all of them.
class TCommPortDriver : public QObject {
    Q_OBJECT
public:
    using TReceiveDataEvent = std::function<void(TCommPortDriver* Sender, const uint8_t* DataPtr, uint32_t DataSize)>;

    explicit TCommPortDriver(QObject* Parent = nullptr);
    ~TCommPortDriver() override;

    // Settings, read at Connect.
    QString PortName;
    uint32_t BaudRate = 9600;
    uint32_t InBufSize = 1024;
    uint32_t OutBufSize = 1024;
    uint32_t PollingDelay = 500; // ms between receive polls
    uint32_t OutputTimeout = 200; // ms without progress before a send gives up
    TReceiveDataEvent OnReceiveData;

    // Opens PortName exclusively, 8N1, no flow control, DTR and RTS off, and starts
    // polling. False when the port cannot be opened or set up, or another process holds
    // it (TPortHolderLook). Called on the owner thread, that thread's events go on while
    // the other processes are looked at; the object may even be destroyed meanwhile, and
    // Connect then returns False without touching it.
    // A port that goes away while open (an adapter pulled out) is closed at once; the
    // bytes that came before are still handed over at the next tick, and then nothing
    // arrives and nothing is sent until the next Connect.
    bool Connect();
    // Stops polling and closes; nothing when closed.
    void Disconnect();
    // Owner thread only.
    bool Connected() const;
    // Drops bytes waiting in the input and/or output queues.
    void FlushBuffers(bool InBuf, bool OutBuf);
    // Writes Count bytes as the output queue takes them; gives up after OutputTimeout
    // ms without progress. Returns the number of bytes written.
    uint32_t SendData(const uint8_t* DataPtr, uint32_t Count);
    // Returns once no byte has arrived for QuietMs, or after MaxMs however the line
    // goes on; what arrives meanwhile waits for the next FlushBuffers or tick.
    void WaitQuiet(uint32_t QuietMs, uint32_t MaxMs);

private:
    // Held: another process holds the port, looked at by the caller's thread.
    bool DoConnect(const QString& Name, bool Held);
    void DoDisconnect();
    void DoFlush(bool InBuf, bool OutBuf);
    uint32_t DoSend(const uint8_t* DataPtr, uint32_t Count);
    void DoWaitQuiet(uint32_t QuietMs, uint32_t MaxMs);
    void Poll();
    void PortError(QSerialPort::SerialPortError Error);
    bool LineHungUp() const;

    QSerialPort* FPort;
    QTimer* FPollTimer;
    TBlockingCaller* FCaller;
    // Bytes read before the port went away, for the next tick.
    QByteArray FPending;
    // Counts the opens and closes, so that a close queued for a port that went away
    // never closes a later opening.
    uint64_t FSession = 0;
    // When bytes last came in from the line.
    QElapsedTimer FLastArrival;
};

// The port-name rule of the window's port list. Gives the device name for a text of
// the list, or an empty string when the text leaves the port name as it was.
// Windows: "COMn..." -> "\\.\COMn...". Elsewhere: "COMn" -> /dev/ttyS(n-1),
// "/dev/..." -> itself, "ttyXXX" -> /dev/ttyXXX.
QString PortNameFromText(const QString& Text);
