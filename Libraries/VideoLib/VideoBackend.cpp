// Loads the video module once, from beside the binary that holds this code or from the installed
// program's library folder relative to it, never from a search path.
#include "VideoBackend.h"

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <dlfcn.h>
#include <link.h>

namespace {

std::atomic<bool> gLoaded{false};

// The folder of the executable or shared object this code is linked into, made absolute when
// it was loaded (a relative argv[0] or sys.path entry would otherwise follow the current folder).
QString OwnFolder(QString& aWhy)
{
    Dl_info info{};
    link_map* map = nullptr;
    if (!dladdr1(reinterpret_cast<void*>(&LoadVideoBackend), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP)
        || !map) {
        aWhy = QStringLiteral("cannot tell which file this program was loaded from");
        return {};
    }
    // The main program's entry has no name; the kernel knows its file.
    if (!map->l_name || map->l_name[0] == '\0')
        return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    char origin[PATH_MAX] = {};
    if (dlinfo(map, RTLD_DI_ORIGIN, origin) != 0 || origin[0] != '/') {
        aWhy = QStringLiteral("cannot tell which folder this program was loaded from");
        return {};
    }
    return QFile::decodeName(origin);
}

struct TLoad {
    const TVideoBackend* Backend = nullptr;
    QString Why;
};

TLoad Load()
{
    TLoad load;
    const QString folder = OwnFolder(load.Why);
    if (folder.isEmpty())
        return load;
    // Beside the binary (the build tree, the Python package), else in the library folder of an
    // installed program, found from the program's own folder so that a moved prefix still works.
    QString file = folder + QLatin1Char('/') + QLatin1String(kVideoBackendFile);
    const QString installed = folder + QLatin1Char('/') + QLatin1String(VideoBackendInstalledDir()) + QLatin1Char('/') +
                              QLatin1String(kVideoBackendFile);
    if (!QFileInfo::exists(file) && QFileInfo::exists(installed))
        file = installed;
    const QByteArray path = QFile::encodeName(file);
    // Never unloaded: pictures and thread-local scalers of the module may outlive any one reader.
    void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        load.Why = QString::fromLocal8Bit(dlerror());
        return load;
    }
    const auto entry = reinterpret_cast<TVideoBackendEntry>(dlsym(handle, kVideoBackendEntry));
    if (!entry) {
        load.Why = QStringLiteral("%1 has no %2").arg(QFile::decodeName(path), QLatin1String(kVideoBackendEntry));
        return load;
    }
    int version = 0;
    const TVideoBackend* backend = entry(&version, &PlatformVideoHost());
    if (version != kVideoBackendVersion || !backend) {
        load.Why = QStringLiteral("%1 is of interface %2, this program needs %3")
                       .arg(QFile::decodeName(path))
                       .arg(version)
                       .arg(kVideoBackendVersion);
        return load;
    }
    load.Backend = backend;
    gLoaded = true;
    return load;
}

} // namespace

const TVideoBackend* LoadVideoBackend(QString* aWhy)
{
    static const TLoad load = Load();
    if (!load.Backend && aWhy)
        *aWhy = load.Why;
    return load.Backend;
}

bool VideoBackendLoaded() { return gLoaded; }

const char* VideoBackendInstalledDir() { return PELUNDO_VIDEO_MODULE_FROM_BIN; }
