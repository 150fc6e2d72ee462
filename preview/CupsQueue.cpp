// The default printer through CUPS, on a connection of our own so that every request has
// a time limit: a print server that accepts the connection and never answers must not
// hold the program. Qt's own printer support asks CUPS on the window thread with
// libcups's own waits (a minute and more per request), so it is not used here; Qt only
// draws the page as PDF, which is what CUPS is handed.

#include "preview/Printing.h"

#include <cups/cups.h>

#include <atomic>

namespace preview {

namespace {

using Clock = std::chrono::steady_clock;

// Finding the default printer and its paper: a server that is up answers at once.
constexpr std::chrono::seconds kPaperLimit{5};
// Handing the job over: a remote queue may take its time to take a page, but not forever.
constexpr std::chrono::seconds kHandOverLimit{30};
// How often a wait for the server looks at the clock.
constexpr double kWakeSeconds = 0.25;

QString NoDefaultPrinter() { return QStringLiteral("В системе не настроен принтер по умолчанию."); }

int Hundredths(ipp_t* collection, const char* name) {
    ipp_attribute_t* attribute = ippFindAttribute(collection, name, IPP_TAG_INTEGER);
    return attribute ? ippGetInteger(attribute, 0) : -1;
}

// Hundredths of a millimetre, as IPP gives sizes, to points.
double Points(int hundredths) { return hundredths * 72.0 / 2540.0; }

class CupsQueue : public PrintDestination {
public:
    ~CupsQueue() override {
        if (mInfo)
            cupsFreeDestInfo(mInfo);
        if (mDest)
            cupsFreeDests(1, mDest);
        httpClose(mHttp);
        cupsFreeOptions(mOptionCount, mOptions);
    }

    std::chrono::milliseconds paperLimit() const override { return kPaperLimit; }
    std::chrono::milliseconds handOverLimit() const override { return kHandOverLimit; }
    void abandon() override { mAbandoned.store(true); }

    std::variant<Paper, QString> paper() override {
        startStep(kPaperLimit);
        // The server the user's settings name: CUPS_SERVER, client.conf or the local socket.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(mDeadline - Clock::now());
        mHttp = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                             int(std::max<std::chrono::milliseconds::rep>(left.count(), 1)), nullptr);
        if (!mHttp)
            return NoAnswerFromPrintSystem();
        httpSetTimeout(mHttp, kWakeSeconds, &CupsQueue::KeepWaiting, this);

        // The user's own default (lpoptions, LPDEST, PRINTER) before the server's.
        mDest = cupsGetNamedDest(mHttp, nullptr, nullptr);
        if (!mDest) {
            if (lostServer())
                return NoAnswerFromPrintSystem();
            if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND)
                return NoDefaultPrinter();
            return QStringLiteral("Система печати не назвала принтер по умолчанию: %1")
                .arg(QString::fromUtf8(cupsLastErrorString()));
        }
        mName = QString::fromUtf8(mDest->name);
        mInfo = cupsCopyDestInfo(mHttp, mDest);
        if (!mInfo) {
            if (lostServer())
                return NoAnswerFromPrintSystem();
            return QStringLiteral("Принтер «%1» не сообщил своих настроек: %2")
                .arg(mName, QString::fromUtf8(cupsLastErrorString()));
        }
        if (std::optional<Paper> paper = usersPaper())
            return *paper;
        if (std::optional<Paper> paper = queuesPaper())
            return *paper;
        if (lostServer())
            return NoAnswerFromPrintSystem();
        return QStringLiteral("Принтер «%1» не сообщил, на какой бумаге печатает.").arg(mName);
    }

    std::optional<QString> send(const QByteArray& pdf) override {
        startStep(kHandOverLimit);
        int job = 0;
        // A job taken with some attribute substituted is taken.
        if (cupsCreateDestJob(mHttp, mDest, mInfo, &job, "Brivna", mOptionCount, mOptions) >
                IPP_STATUS_OK_EVENTS_COMPLETE ||
            job <= 0)
            return refusal();
        if (cupsStartDestDocument(mHttp, mDest, mInfo, job, "Brivna", CUPS_FORMAT_PDF, 0, nullptr, 1) !=
                HTTP_STATUS_CONTINUE ||
            cupsWriteRequestData(mHttp, pdf.constData(), size_t(pdf.size())) != HTTP_STATUS_CONTINUE) {
            const QString reason = refusal();
            cancel(job);
            return reason;
        }
        if (cupsFinishDestDocument(mHttp, mDest, mInfo) > IPP_STATUS_OK_EVENTS_COMPLETE) {
            const QString reason = refusal();
            cancel(job);
            return reason;
        }
        return std::nullopt;
    }

private:
    void startStep(std::chrono::milliseconds limit) {
        mDeadline = Clock::now() + limit;
        mTimedOut = false;
    }

    // Called by libcups while it waits for the server, every kWakeSeconds: go on waiting?
    static int KeepWaiting(http_t*, void* self) {
        auto* queue = static_cast<CupsQueue*>(self);
        if (queue->mAbandoned.load() || Clock::now() >= queue->mDeadline) {
            queue->mTimedOut = true;
            return 0;
        }
        return 1;
    }

    // Whether the last request failed because the server did not answer or went away;
    // libcups reports a timed-out request as "not found".
    bool lostServer() const {
        const ipp_status_t status = cupsLastError();
        return mTimedOut || mAbandoned.load() || status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE ||
               status == IPP_STATUS_ERROR_INTERNAL;
    }

    QString refusal() const {
        if (lostServer())
            return NoAnswerFromPrintSystem();
        return QStringLiteral("Принтер «%1» не принял задание: %2")
            .arg(mName, QString::fromUtf8(cupsLastErrorString()));
    }

    // A job left half handed over is cancelled; a server that stopped answering is not
    // asked.
    void cancel(int job) {
        if (!lostServer())
            cupsCancelDestJob(mHttp, mDest, job);
    }

    // The paper the user chose as their own default for this printer (lpoptions "media"
    // or "PageSize", by its PWG name or as "A5", "Letter"), which the job then asks for:
    // the server does not know it.
    std::optional<Paper> usersPaper() {
        for (const char* option : {"media", "PageSize"}) {
            const char* name = cupsGetOption(option, mDest->num_options, mDest->options);
            cups_size_t size{};
            if (!name || !findMedia(name, &size))
                continue;
            mOptionCount = cupsAddOption("media", size.media, mOptionCount, &mOptions);
            return Paper{{Points(size.width), Points(size.length)},
                         {Points(size.left), Points(size.top), Points(size.right), Points(size.bottom)}};
        }
        return std::nullopt;
    }

    bool findMedia(const char* name, cups_size_t* size) {
        if (cupsGetDestMediaByName(mHttp, mDest, mInfo, name, CUPS_MEDIA_FLAGS_DEFAULT, size))
            return true;
        const pwg_media_t* known = pwgMediaForLegacy(name);
        if (!known)
            known = pwgMediaForPPD(name);
        return known &&
               cupsGetDestMediaBySize(mHttp, mDest, mInfo, known->width, known->length, CUPS_MEDIA_FLAGS_DEFAULT, size);
    }

    // The queue's own default paper with its printable area, as the server describes it;
    // a job that names no paper gets it.
    std::optional<Paper> queuesPaper() {
        ipp_attribute_t* deflt = cupsFindDestDefault(mHttp, mDest, mInfo, "media-col");
        ipp_t* media = deflt ? ippGetCollection(deflt, 0) : nullptr;
        ipp_attribute_t* sizeAttribute =
            media ? ippFindAttribute(media, "media-size", IPP_TAG_BEGIN_COLLECTION) : nullptr;
        ipp_t* size = sizeAttribute ? ippGetCollection(sizeAttribute, 0) : nullptr;
        if (!size)
            return std::nullopt;
        const int width = Hundredths(size, "x-dimension");
        const int length = Hundredths(size, "y-dimension");
        const int left = Hundredths(media, "media-left-margin");
        const int top = Hundredths(media, "media-top-margin");
        const int right = Hundredths(media, "media-right-margin");
        const int bottom = Hundredths(media, "media-bottom-margin");
        if (width <= 0 || length <= 0 || left < 0 || top < 0 || right < 0 || bottom < 0)
            return std::nullopt;
        return Paper{{Points(width), Points(length)}, {Points(left), Points(top), Points(right), Points(bottom)}};
    }

    std::atomic<bool> mAbandoned{false};
    // The rest is used only by the step that runs, one at a time.
    Clock::time_point mDeadline;
    bool mTimedOut = false;
    http_t* mHttp = nullptr;
    cups_dest_t* mDest = nullptr;
    cups_dinfo_t* mInfo = nullptr;
    QString mName;
    int mOptionCount = 0;
    cups_option_t* mOptions = nullptr;
};

}  // namespace

std::shared_ptr<PrintDestination> DefaultPrinter() { return std::make_shared<CupsQueue>(); }

}  // namespace preview
