#include "ChildProcess.h"

#include <QFile>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr char watcherArgument[] = "--watch-child";

double seconds(const timeval &time)
{
    return double(time.tv_sec) + double(time.tv_usec) * 1e-6;
}

// Spawns the watcher and reads the line it prints: wall s, cpu s, peak KiB, success.
Sample spawnWatcher(const QStringList &arguments)
{
    Sample sample;
    sample.failed = true;
    std::vector<QByteArray> bytes;
    for (const QString &argument : arguments)
        bytes.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &argument : bytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return sample;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (spawned != 0) {
        ::close(pipe[0]);
        return sample;
    }
    QByteArray report;
    char buffer[256];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        report.append(buffer, got);
    }
    ::close(pipe[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    double wall = 0, cpu = 0;
    long long peak = 0;
    int ok = 0;
    if (std::sscanf(report.constData(), "%lf %lf %lld %d", &wall, &cpu, &peak, &ok) == 4) {
        sample.wall = wall;
        sample.cpu = cpu;
        sample.peakKiB = peak;
        sample.failed = ok == 0;
    }
    return sample;
}

} // namespace

QString ownExecutable()
{
    return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
}

Sample runChild(const QStringList &command, const QString &logPath)
{
    return spawnWatcher(
        QStringList{ownExecutable(), QString::fromLatin1(watcherArgument), logPath} + command);
}

std::optional<int> runAsWatcher(int argc, char *argv[])
{
    if (argc < 4 || std::strcmp(argv[1], watcherArgument) != 0)
        return std::nullopt;
    const char *log = argv[2];
    char **command = argv + 3;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        return 1;
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(log, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0)
            ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execvp(command[0], command);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            return 1;
    }
    const auto end = std::chrono::steady_clock::now();
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::printf("%.6f %.6f %lld %d\n", std::chrono::duration<double>(end - start).count(),
                seconds(usage.ru_utime) + seconds(usage.ru_stime), (long long)usage.ru_maxrss,
                ok ? 1 : 0);
    return 0;
}
