// libFuzzer harness for the phone location reader. Oracles beyond the sanitizers:
// - whatever an address holds, a list the reader accepts is a list of folders whose names
//   hold no "/", and the address written for it reads back as the same list;
// - a list of folder records built from fuzzed facts (any names, any numbers) always comes
//   back from its own address unchanged, unless a name holds "/" (then it reads as none).

#include "phone/PhoneLocation.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QUrl>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "oracle: %s\n", what);
    std::abort();
}

void checkAccepted(const std::optional<QList<PhoneItem>>& folders) {
    if (!folders) return;
    for (const PhoneItem& item : *folders)
        if (!item.folder || item.name.contains(QLatin1Char('/'))) fail("accepted a file or a name with a slash");
    if (PhoneLocation::decode(PhoneLocation::url(*folders)) != folders) fail("an accepted list did not round-trip");
}

void checkHostileAddress(const std::string& bytes) {
    const QByteArray raw(bytes.data(), qsizetype(bytes.size()));
    // As the value of the location item, and as a whole typed address.
    checkAccepted(PhoneLocation::decode(QUrl("android://phone/x?location=" + QString::fromLatin1(raw.toPercentEncoding()))));
    checkAccepted(PhoneLocation::decode(QUrl(QString::fromUtf8(raw))));
}

void checkWrittenList(FuzzedDataProvider& facts) {
    QList<PhoneItem> folders;
    bool slashed = false;
    for (int count = facts.ConsumeIntegralInRange(0, 6); count > 0; --count) {
        const std::string name = facts.ConsumeRandomLengthString(40);
        PhoneItem item(facts.ConsumeIntegral<quint32>(), facts.ConsumeIntegral<quint32>(),
                       QString::fromUtf8(name.data(), qsizetype(name.size())), true, facts.ConsumeIntegral<quint64>());
        if (facts.ConsumeBool()) {
            const double modified = facts.ConsumeFloatingPoint<double>();
            if (std::isfinite(modified)) item.modified = modified;
        }
        if (facts.ConsumeBool()) item.created = QString::fromUtf8(facts.ConsumeRandomLengthString(20).c_str());
        if (facts.ConsumeBool()) item.width = facts.ConsumeIntegral<quint32>();
        if (facts.ConsumeBool()) item.height = facts.ConsumeIntegral<quint32>();
        slashed |= item.name.contains(QLatin1Char('/'));
        folders.append(item);
    }
    const auto decoded = PhoneLocation::decode(PhoneLocation::url(folders));
    if (slashed ? decoded.has_value() : decoded != folders) fail("a written list did not read back as itself");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    if (provider.ConsumeBool()) checkHostileAddress(provider.ConsumeRemainingBytesAsString());
    else checkWrittenList(provider);
    return 0;
}
