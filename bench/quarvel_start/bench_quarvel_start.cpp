// Start of Quarvel until the Device Catalog window's list is filled, with a
// catalog of 10,000 devices in the prefix, as a multiple of two Qt Widgets
// windows that show the same list (catalog_list.h: the same rows and columns,
// read from the same registry.db with the least work SQLite needs): a bare
// window with Quarvel's panes (menus, toolbar, MDI area with a tree and the
// list, status bar) and a plain QMainWindow with the list alone. All run on
// Qt's offscreen platform; each is started several times, in turn, and the
// medians are compared. Before that, the catalog read in the process: at once
// (as Quarvel reads it) and key by key, against the least work SQLite needs;
// every read on a connection of its own, with a cold page cache.
//
//   bench_quarvel_start [devices] [runs] [folder]
//
// With a folder, the prefix is made there and kept (for a profiler).
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "CatalogStore.h"
#include "ConfigTypes.h"
#include "DeviceList.h"
#include "LayoutRegistry.h"
#include "MswRegistryTestSeam.h"
#include "WinReg.h"
#include "ZarnPrefix.h"
#include "least_work_read.h"

namespace {

long long NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Milliseconds from the start of the program to the moment it says
// "started" (Quarvel, through its hooks: its Device Catalog list holds the
// rows of the catalog read after its first paint; the yardsticks: their list
// has been painted with its rows). Quarvel also says "shown" when its window
// first shows, the yardsticks "rows <count>": the times of every moment said
// are kept in moments, and the count in rows; -1 on failure.
double TimeToStart(const QString& program, const QString& prefix, std::map<std::string, double>* moments = nullptr,
                   long long* rows = nullptr)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ZARN_PREFIX", prefix);
    // Quarvel says its moments through the hooks library preloaded into it.
    if (program.endsWith("/Quarvel")) {
        env.insert("QUARVEL_EXIT_ON_SHOW", "1");
        env.insert("LD_PRELOAD", QCoreApplication::applicationDirPath() + "/../lib/libquarvel_hooks.so");
    }
    env.remove("QUARVEL_TEST_HOOKS");
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const long long started = NowNs();
    process.start(program, {});
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", program.toUtf8().constData(),
                     process.readAllStandardError().constData());
        return -1;
    }
    double at = -1;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const int space = line.indexOf(' ');
        if (space <= 0)
            continue;
        if (line.left(space) == "rows") {
            if (rows)
                *rows = line.mid(space + 1).toLongLong();
            continue;
        }
        const double ms = (line.mid(space + 1).toLongLong() - started) / 1e6;
        if (moments)
            (*moments)[line.left(space).toStdString()] = ms;
        if (line.left(space) == "started")
            at = ms;
    }
    if (at < 0)
        std::fprintf(stderr, "%s did not say when it started\n", program.toUtf8().constData());
    return at;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The least work SQLite needs for the same rows (least_work_read.h). Builds
// no records; each run opens its connection (and so starts with a cold page
// cache, as each of Quarvel's reads does) before the clock starts, as the
// registry's is. Milliseconds, median of runs; -1 when it finds fewer devices
// than written.
double LeastWorkRead(const std::string& file, int devices, int runs)
{
    std::vector<double> times;
    int found = 0;
    for (int i = 0; i < runs; ++i) {
        LeastWork::Registry registry(file);
        if (!registry.Open())
            return -1;
        const long long t0 = NowNs();
        registry.Begin();
        const int64_t devicesKey = registry.DevicesKey();
        size_t bytes = 0;
        found = 0;
        for (const char* category : {"CRYPTO", "IPKEYREADERS", "PCSCKEYREADERS"})
            if (const int64_t id = devicesKey ? registry.Child(devicesKey, category) : 0)
                found += registry.EachDeviceValue(id, [&](int64_t, std::string_view name, std::string_view data, int) {
                    bytes += name.size() + data.size();
                });
        registry.End();
        times.push_back((NowNs() - t0) / 1e6);
        if (bytes == 0 && devices > 0)
            found = -1;
    }
    return found == devices ? Median(times) : -1;
}

// Milliseconds of the catalog read as Quarvel starts it (median of runs), or
// key by key; -1 when it does not give back every device. Each read runs on a
// thread of its own, so on a registry connection opened for it, as in a new
// process.
double CatalogRead(int devices, int runs, bool keyByKey)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        bool whole = false;
        std::thread([&] {
            HKEY root = nullptr; // opens the thread's registry connection
            if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &root) == ERROR_SUCCESS)
                RegCloseKey(root);
            CDeviceList catalog;
            // Key by key: without the read at once, as before it was there.
            std::optional<MswRegistryTestSeam> walking;
            if (keyByKey)
                walking.emplace().noReadAtOnce = true;
            const long long t0 = NowNs();
            CatalogStore::LoadDeviceCatalog(catalog);
            times.push_back((NowNs() - t0) / 1e6);
            whole = catalog.GetCount() == devices;
            catalog.DeleteAll();
        }).join();
        if (!whole)
            return -1;
    }
    return Median(times);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int devices = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const QString bin = QCoreApplication::applicationDirPath();

    QTemporaryDir dir;
    const QString prefix =
        argc > 3 ? QDir(QString::fromLocal8Bit(argv[3])).absoluteFilePath("prefix") : dir.filePath("prefix");
    ZarnPrefix::SetRoot(prefix.toStdString());
    {
        CDeviceList catalog;
        const char* categories[] = {CatalogCategory::Crypto, CatalogCategory::IpKeyReaders};
        for (int i = 0; i < devices; ++i)
            catalog.AddTail(new CDevice(FormatString("Device %05d", i), categories[i % 2],
                                        FormatString("10.%d.%d.%d", i / 65536, (i / 256) % 256, i % 256),
                                        1500 + i % 100, ""));
        CString message;
        const long long t0 = NowNs();
        if (!CatalogStore::SaveDeviceCatalog(catalog, message)) {
            std::fprintf(stderr, "catalog not saved: %s\n", message.GetString());
            return 1;
        }
        std::printf("catalog of %d devices written in %.0f ms\n", devices, (NowNs() - t0) / 1e6);
        catalog.DeleteAll();
    }
    const double read = CatalogRead(devices, std::max(runs, 5), false);
    const double walked = CatalogRead(devices, std::max(runs, 5), true);
    if (read < 0 || walked < 0) {
        std::fprintf(stderr, "the catalog read back is not the one written\n");
        return 1;
    }
    const double least = LeastWorkRead((prefix + "/registry.db").toStdString(), devices, std::max(runs, 5));
    // The same on a thread of its own per run, as Quarvel's reads above run:
    // its memory is fresh too.
    std::vector<double> fresh;
    for (int i = 0; i < std::max(runs, 5); ++i)
        std::thread([&] {
            fresh.push_back(LeastWorkRead((prefix + "/registry.db").toStdString(), devices, 1));
        }).join();
    const double freshLeast = Median(fresh);
    if (least < 0) {
        std::fprintf(stderr, "the least-work read did not find the catalog\n");
        return 1;
    }
    std::printf("catalog read (medians): %.1f ms in the process = %.2fx the least-work read on a thread of its own "
                "%.1f ms (%.1f ms on the main thread; key by key: %.1f ms = %.2fx)\n",
                read, read / freshLeast, freshLeast, least, walked, walked / freshLeast);

    struct Program {
        const char* name;
        QString path;
        std::vector<double> times;
    };
    Program programs[] = {{"Quarvel", bin + "/Quarvel", {}},
                          {"window with panes", bin + "/bench_bare_window", {}},
                          {"plain QMainWindow", bin + "/bench_plain_window", {}}};
    // The first start of each warms the caches and is not counted; then they
    // take turns, so that the machine's load falls on all alike.
    std::vector<double> shown; // Quarvel's first show, before the catalog read
    // The yardsticks' lists show the Crypto devices, every second one written,
    // as Quarvel's list does.
    const long long listed = (devices + 1) / 2;
    for (Program& p : programs) {
        long long rows = -1;
        TimeToStart(p.path, prefix, nullptr, &rows);
        if (&p != programs && rows != listed) {
            std::fprintf(stderr, "%s listed %lld devices, not %lld\n", p.name, rows, listed);
            return 1;
        }
    }
    for (int i = 0; i < runs; ++i)
        for (Program& p : programs) {
            std::map<std::string, double> moments;
            const double t = TimeToStart(p.path, prefix, &moments);
            if (t < 0)
                return 1;
            p.times.push_back(t);
            if (&p == programs)
                shown.push_back(moments["shown"]);
        }
    const double q = Median(programs[0].times), panes = Median(programs[1].times), plain = Median(programs[2].times);
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) < 1)
        load[0] = -1;
    std::printf("start until the Device Catalog list is filled (medians of %d, load average %.2f, %ld cores): Quarvel "
                "%.1f ms (window first shown at %.1f ms), window with panes %.1f ms, plain QMainWindow %.1f ms\n",
                runs, load[0], sysconf(_SC_NPROCESSORS_ONLN), q, Median(shown), panes, plain);
    std::printf("  ratio to the window with panes %.2fx (target at most 1.5x), to the plain QMainWindow %.2fx "
                "(target at most 2x)\n",
                q / panes, q / plain);
    return 0;
}
