// Fuzz target over the reply checks and the reply decoders. Each input is the bytes of one
// received reply. It goes two ways:
//  - straight into checkReply and every decoder, as a buffer of exactly its own length, so that
//    AddressSanitizer reports any read beyond the received bytes;
//  - through FrameExchange::ProcessReply (the drain path) to a reply handler that decodes what
//    it is given as the windows do.
// The port here hands the input over from memory: a fuzzer runs millions of inputs, which a
// pseudo-terminal cannot carry; the real port is covered by test_frame_exchange.

#include "fuzz/FuzzTargets.h"
#include "scale/FrameExchange.h"
#include "scale/ScaleCommands.h"
#include "scale/ScaleFrame.h"

#include <QObject>

namespace {

class MemoryPort : public SerialPort
{
public:
    QByteArray pending;

    LineSettings lineSettings() const override { return {}; }
    void open(const LineSettings&) override { }
    void close() override { }
    bool isOpen() const override { return true; }
    void write(const QByteArray&) override { }
    qint64 bytesWaiting() const override { return pending.size(); }
    QByteArray read(qint64 maxBytes) override
    {
        const QByteArray bytes = pending.left(maxBytes);
        pending.remove(0, bytes.size());
        return bytes;
    }
    void discardInput() override { pending.clear(); }
    QString failure() const override { return {}; }
};

volatile std::size_t sink = 0;

void decodeAll(const QByteArray& payload)
{
    sink += ScaleCommands::BuildModelName(payload).size();
    if (const auto p = ScaleCommands::decodeParameterReply(payload, QLocale::c()))
        sink += p->PieceMassShown.size() + p->TareText.size();
    if (const auto r = ScaleCommands::decodeResultReply(payload))
        sink += std::size_t(r->Count + r->MassUnits + r->AccuracyState);
    if (const auto e = ScaleCommands::decodeErrorReply(payload))
        sink += ScaleCommands::errorCodeText(*e).size();
}

// One exchange for every input, as the program keeps one for its whole run. It is never
// deleted: the application object may be gone by the time statics are destroyed.
struct Exchange
{
    MemoryPort* port = new MemoryPort; // owned by the exchange
    FrameExchange exchange {port};
    QObject owner;
    int handled = 0;

    Exchange()
    {
        exchange.SetExchangeMode(FrameExchange::Weighing);
        exchange.setReplyHandler(
            FrameExchange::Weighing, &owner, [this](int code, const QByteArray& payload, const QString& error) {
                ++handled;
                if (code < 0 || code > 255)
                    FuzzTargets::fuzzFailure("reply code out of 0..255");
                if (!error.isEmpty())
                    return;
                // A valid reply of a known code is never shorter than its layout.
                if (!ScaleCommands::replyLayoutError(code, payload).isEmpty())
                    FuzzTargets::fuzzFailure("a reply passed as valid is shorter than its layout");
                decodeAll(payload);
            });
    }
};

} // namespace

int FuzzTargets::scaleReply(const std::uint8_t* data, std::size_t size)
{
    static Exchange& link = *new Exchange;
    const QByteArray exact = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));

    const ScaleFrame::CheckedReply reply = ScaleFrame::checkReply(exact);
    if (reply.payload.size() > 255 || (reply.error.isEmpty() && qsizetype(size) < reply.payload.size() + 5))
        FuzzTargets::fuzzFailure("checkReply gave a payload longer than the frame holds");
    decodeAll(exact);

    link.port->pending = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    const int before = link.handled;
    link.exchange.comWeightsRxChar(FrameExchange::Sender::Timer);
    if (link.handled != before + 1 || !link.exchange.ReceivedBytes().isEmpty())
        FuzzTargets::fuzzFailure("a drained reply did not reach its handler exactly once");
    return 0;
}
