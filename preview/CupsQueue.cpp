// The default printer through CUPS, on a connection of our own so that every request has
// a time limit: a print server that accepts the connection and never answers must not
// hold the program. Qt's own printer support asks CUPS on the window thread with
// libcups's own waits (a minute and more per request), so it is not used here; Qt only
// draws the page as PDF, which is what CUPS is handed.

#include "preview/Printing.h"

#include <cups/cups.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

namespace preview {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait for the server looks at the clock, in seconds.
constexpr double kWakeSeconds = 0.25;

// The options of the user's and the server's defaults that would move, scale, turn or
// leave out the page laid at 1:1 on the measured paper, or that the hand-over sets
// itself. Each is taken out of the defaults the job carries; one that has a value which
// leaves the page as it is gets that value, so that the server does not apply its own
// default for it either (it adds its defaults for what a job leaves out).
struct PageOption {
    const char* name;
    const char* neutral;  // null: left out
};
// clang-format off
constexpr PageOption kPageOptions[] = {
    // The paper: the one measured goes in its place.
    {"media", nullptr}, {"PageSize", nullptr}, {"PageRegion", nullptr}, {"media-col", nullptr},
    {"media-size", nullptr},
    // More than one page to a sheet.
    {"number-up", "1"}, {"number-up-layout", nullptr}, {"page-border", nullptr}, {"booklet", "off"},
    // Turned or mirrored.
    {"orientation-requested", "3"}, {"landscape", "false"}, {"mirror", "false"},
    // Scaled or moved; every value of print-scaling scales or moves a page larger than
    // the printable area, which this page is.
    {"fit-to-page", "false"}, {"fitplot", "false"}, {"print-scaling", nullptr}, {"fill", nullptr},
    {"crop-to-fit", nullptr}, {"scaling", nullptr}, {"natural-scaling", nullptr}, {"ppi", nullptr},
    {"position", nullptr},
    // Left out: the job has one page.
    {"page-set", "all"}, {"page-ranges", nullptr},
    // The document is PDF, as the hand-over says.
    {"document-format", nullptr},
};
// clang-format on

bool IsPageOption(const char* name) {
    return std::any_of(std::begin(kPageOptions), std::end(kPageOptions),
                       [name](const PageOption& option) { return std::strcmp(option.name, name) == 0; });
}

QString NoDefaultPrinter() { return QStringLiteral("В системе не настроен принтер по умолчанию."); }

int Hundredths(ipp_t* collection, const char* name) {
    ipp_attribute_t* attribute = ippFindAttribute(collection, name, IPP_TAG_INTEGER);
    return attribute ? ippGetInteger(attribute, 0) : -1;
}

// Hundredths of a millimetre, as IPP gives sizes, to points.
double Points(int hundredths) { return hundredths * 72.0 / 2540.0; }

// The time left as libcups takes it: whole milliseconds, at least one.
int Milliseconds(Clock::duration left) {
    return int(std::max<std::chrono::milliseconds::rep>(
        std::chrono::duration_cast<std::chrono::milliseconds>(left).count(), 1));
}

// The end of one connection's waits: libcups asks KeepWaiting every kWakeSeconds while it
// waits for the server.
struct Deadline {
    Clock::time_point at;
    const std::atomic<bool>* abandoned = nullptr;  // the window thread stopped waiting
    bool passed = false;                           // a wait was cut short by it

    static int KeepWaiting(http_t*, void* self) {
        auto* deadline = static_cast<Deadline*>(self);
        if ((deadline->abandoned && deadline->abandoned->load()) || Clock::now() >= deadline->at) {
            deadline->passed = true;
            return 0;
        }
        return 1;
    }
};

class CupsQueue : public PrintDestination {
public:
    explicit CupsQueue(const CupsLimits& limits) : mLimits(limits) {}
    ~CupsQueue() override {
        if (mInfo)
            cupsFreeDestInfo(mInfo);
        if (mDest)
            cupsFreeDests(1, mDest);
        httpClose(mHttp);
        cupsFreeOptions(mOptionCount, mOptions);
    }

    std::chrono::milliseconds paperLimit() const override { return mLimits.paper; }
    std::chrono::milliseconds handOverLimit() const override { return mLimits.handOver + mLimits.cancel; }
    void abandon() override { mAbandoned.store(true); }

    std::variant<Paper, QString> paper() override {
        startStep(mLimits.paper);
        // The server the user's settings name: CUPS_SERVER, client.conf or the local socket.
        mHttp = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                             Milliseconds(mDeadline.at - Clock::now()), nullptr);
        if (!mHttp)
            return NoAnswerFromPrintSystem();
        httpSetTimeout(mHttp, kWakeSeconds, &Deadline::KeepWaiting, &mDeadline);

        // The user's own default (lpoptions, LPDEST, PRINTER) before the server's, with the
        // user's options for it merged over the server's defaults.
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
        takeDefaults();
        if (std::optional<Paper> paper = usersPaper())
            return *paper;
        if (std::optional<Paper> paper = queuesPaper())
            return *paper;
        if (lostServer())
            return NoAnswerFromPrintSystem();
        return QStringLiteral("Принтер «%1» не сообщил, на какой бумаге печатает.").arg(mName);
    }

    std::optional<QString> send(const QByteArray& pdf) override {
        startStep(mLimits.handOver);
        // The connection has been idle since the paper step, as long as the user took to
        // answer whether to print a page that does not fit: the server may have closed it.
        if (httpReconnect2(mHttp, Milliseconds(mDeadline.at - Clock::now()), nullptr) != 0)
            return NoAnswerFromPrintSystem();
        int job = 0;
        const ipp_status_t created = cupsCreateDestJob(mHttp, mDest, mInfo, &job, kJobTitle, mOptionCount, mOptions);
        // A request whose wait was cut short may still report success: the server did not
        // say it has the job, or the whole page.
        if (lostServer())
            return stoppedAnswering(job);
        // A job taken with some attribute substituted is taken.
        if (created > IPP_STATUS_OK_EVENTS_COMPLETE || job <= 0)
            return refusal();
        const bool written = cupsStartDestDocument(mHttp, mDest, mInfo, job, kJobTitle, CUPS_FORMAT_PDF, 0, nullptr,
                                                   1) == HTTP_STATUS_CONTINUE &&
                             cupsWriteRequestData(mHttp, pdf.constData(), size_t(pdf.size())) == HTTP_STATUS_CONTINUE;
        const ipp_status_t finished = written ? cupsFinishDestDocument(mHttp, mDest, mInfo) : cupsLastError();
        if (lostServer())
            return stoppedAnswering(job);
        if (!written || finished > IPP_STATUS_OK_EVENTS_COMPLETE) {
            const QString reason = refusal();
            cancel(job);  // a job left without its page
            return reason;
        }
        return std::nullopt;
    }

private:
    void startStep(std::chrono::milliseconds limit) {
        mDeadline.at = Clock::now() + limit;
        mDeadline.passed = false;
    }

    // Whether the last request failed, or was cut short, because the server did not
    // answer or went away; libcups reports a timed-out request as "not found".
    bool lostServer() const {
        const ipp_status_t status = cupsLastError();
        return mDeadline.passed || mAbandoned.load() || status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE ||
               status == IPP_STATUS_ERROR_INTERNAL;
    }

    QString refusal() const {
        return QStringLiteral("Принтер «%1» не принял задание: %2")
            .arg(mName, QString::fromUtf8(cupsLastErrorString()));
    }

    // The server stopped answering while it was handed the job (job 0: before it named
    // the job): the job it holds is cancelled where it answers again.
    QString stoppedAnswering(int job) { return StoppedAnsweringDuringHandOver(mName, job, job > 0 && cancel(job)); }

    // Cancels the job on a connection of its own with its own time limit: the step's
    // connection may be stuck in the middle of a request. True when the server says so.
    bool cancel(int job) {
        Deadline deadline{Clock::now() + mLimits.cancel};
        http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                    Milliseconds(mLimits.cancel), nullptr);
        if (!http)
            return false;
        httpSetTimeout(http, kWakeSeconds, &Deadline::KeepWaiting, &deadline);
        const ipp_status_t status = cupsCancelDestJob(http, mDest, job);
        httpClose(http);
        return !deadline.passed && status <= IPP_STATUS_OK_EVENTS_COMPLETE;
    }

    // The job carries the defaults for the printer, the user's over the server's, except
    // for what would change the page (kPageOptions).
    void takeDefaults() {
        for (int i = 0; i < mDest->num_options; ++i) {
            const cups_option_t& option = mDest->options[i];
            if (!IsPageOption(option.name))
                mOptionCount = cupsAddOption(option.name, option.value, mOptionCount, &mOptions);
        }
        for (const PageOption& option : kPageOptions)
            if (option.neutral)
                mOptionCount = cupsAddOption(option.name, option.neutral, mOptionCount, &mOptions);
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

    const CupsLimits mLimits;
    std::atomic<bool> mAbandoned{false};
    // The rest is used only by the step that runs, one at a time.
    Deadline mDeadline{{}, &mAbandoned};
    http_t* mHttp = nullptr;
    cups_dest_t* mDest = nullptr;
    cups_dinfo_t* mInfo = nullptr;
    QString mName;
    int mOptionCount = 0;
    cups_option_t* mOptions = nullptr;
};

}  // namespace

std::shared_ptr<PrintDestination> DefaultPrinter(const CupsLimits& limits) {
    return std::make_shared<CupsQueue>(limits);
}

}  // namespace preview
