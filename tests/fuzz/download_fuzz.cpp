// The download server's choice of a file: the request target decoded into a name and looked up
// in a snapshot of the offered files, as a server thread does before it opens anything.
//
// Input: lines; the last one is the request target as it came off the wire, the ones before it
// are the full paths of the offered files, in the order they were offered.

#include "chat/chat_frames.h"
#include "downloads/download_list.h"
#include "downloads/request_name.h"
#include "fuzz/fuzz_support.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::fuzz {
namespace {

// The entry a request for name must get: the last one offered under that base name.
const OfferedFile* lastOfferedAs(const OfferedFiles& offered, std::string_view name) {
    const OfferedFile* last = nullptr;
    for (const OfferedFile& file : offered) {
        if (file.name == name) {
            last = &file;
        }
    }
    return last;
}

bool isOfferedPath(const DownloadList& list, const std::string& path) {
    return list.contains(QFile::decodeName(QByteArray::fromStdString(path)));
}

// The server may only ever open a path that the user offered, and only for its exact name.
void checkServed(const DownloadList& list, const OfferedFiles& offered, std::string_view target) {
    const std::optional<std::string> name = requestedName(target);
    if (!name) {
        return;  // answered 403 without looking at the list
    }
    check(!name->empty() && *name != "." && *name != "..", "a name is never a directory");
    check(name->find('/') == std::string::npos && name->find('\0') == std::string::npos,
          "a name never reaches into the file system");

    const OfferedFile* served = findOffered(offered, *name);
    check(served == lastOfferedAs(offered, *name), "the file offered last under the name wins");
    if (served) {
        check(served->name == *name, "the served file is called what was asked for");
        check(isOfferedPath(list, served->path), "the served path is one the user offered");
    }
}

// What the receiving side's browser asks for, given the name from a file-offer frame.
std::string linkTarget(const QString& name) {
    return "/" + QUrl::toPercentEncoding(name).toStdString();
}

}  // namespace
}  // namespace vexo::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vexo::fuzz::silenceConsole();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vexo;
    using namespace vexo::fuzz;

    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QList<QByteArray> lines = input.split('\n');
    const QByteArray target = lines.takeLast();

    DownloadList list;
    for (const QByteArray& line : lines) {
        list.append(QString::fromUtf8(line));
    }
    const std::shared_ptr<const OfferedFiles> offered = list.snapshot();
    check(offered->size() == static_cast<size_t>(list.size()), "the snapshot holds every offer");

    checkServed(list, *offered, std::string_view(target.constData(), target.size()));

    // Every offered file can be fetched through the link its peer builds from the offer, which
    // names it the way the sending conversation does.
    for (const QString& path : list.paths()) {
        const QString name = lastPathComponent(path);
        const std::string link = linkTarget(name);
        checkServed(list, *offered, link);
        if (path.endsWith(QLatin1Char('/')) || name.isEmpty() || name == QLatin1String(".") ||
            name == QLatin1String("..") || name.contains(QChar(0))) {
            continue;  // no file is called that
        }
        const std::optional<std::string> asked = requestedName(link);
        check(asked == name.toStdString(), "a link decodes to the offered name");
        check(findOffered(*offered, *asked) != nullptr, "an offered file is found by its link");
    }
    return 0;
}
