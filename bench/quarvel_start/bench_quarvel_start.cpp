// Start of Quarvel to its first shown window, with a catalog of 10,000
// devices in the prefix, as a multiple of a bare Qt Widgets window built the
// same way. Both run on Qt's offscreen platform; each is started several
// times, alternately, and the medians are compared.
//
//   bench_quarvel_start [devices] [runs]
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "CatalogStore.h"
#include "ConfigTypes.h"
#include "DeviceList.h"
#include "ZarnPrefix.h"

namespace {

long long NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Milliseconds from the start of the program to its window showing; -1 on failure.
double TimeToShow(const QString& program, const QString& prefix)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ZARN_PREFIX", prefix);
    env.insert("QUARVEL_EXIT_ON_SHOW", "1");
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
    for (const QByteArray& line : process.readAllStandardOutput().split('\n'))
        if (line.startsWith("shown "))
            return (line.mid(6).toLongLong() - started) / 1e6;
    std::fprintf(stderr, "%s did not say when it showed\n", program.toUtf8().constData());
    return -1;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int devices = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const QString bin = QCoreApplication::applicationDirPath();

    QTemporaryDir dir;
    const QString prefix = dir.filePath("prefix");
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

    std::vector<double> quarvel, bare;
    // The first start of each warms the caches and is not counted.
    TimeToShow(bin + "/Quarvel", prefix);
    TimeToShow(bin + "/bench_bare_window", prefix);
    for (int i = 0; i < runs; ++i) {
        const double q = TimeToShow(bin + "/Quarvel", prefix);
        const double b = TimeToShow(bin + "/bench_bare_window", prefix);
        if (q < 0 || b < 0)
            return 1;
        quarvel.push_back(q);
        bare.push_back(b);
    }
    const double q = Median(quarvel), b = Median(bare);
    std::printf("start to first shown window (median of %d): Quarvel %.1f ms, bare Qt window %.1f ms, ratio %.2fx "
                "(target at most 1.5x)\n",
                runs, q, b, q / b);
    return 0;
}
