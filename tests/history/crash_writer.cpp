// Stores messages as fast as it can until it is killed; the durability test kills it with
// SIGKILL. Each confirmed insert is reported as "stored <id>" once the row has been committed.
// It stops by itself after 30 seconds so that it never outlives a test that failed.
#include "history/chat_db.h"
#include "platform/databases_path_service.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

class ArgumentDirectory final : public vexo::DatabasesPathService {
  public:
    explicit ArgumentDirectory(QString directory) : directory_(std::move(directory)) {}
    QString databasesPath() override { return directory_; }

  private:
    QString directory_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: history_crash_writer <databases directory>\n");
        return 2;
    }
    ArgumentDirectory paths(QString::fromLocal8Bit(argv[1]));
    vexo::chatDB db(&paths);
    db.initDB();

    int outstanding = 0;
    qint64 issued = 0;
    QTimer pump;
    QObject::connect(&pump, &QTimer::timeout, &app, [&] {
        for (; outstanding < 200; ++outstanding) {
            vexo::Message message;
            message.destIP = QStringLiteral("10.1.1.1");
            message.type = QStringLiteral("1");
            message.status = QStringLiteral("0");
            message.content = QStringLiteral("message %1 ").arg(++issued).repeated(8);
            db.insertMessage(message, [&](const vexo::DbResult<qint64>& result) {
                --outstanding;
                if (!result.ok()) {
                    QCoreApplication::exit(1);
                    return;
                }
                std::printf("stored %lld\n", static_cast<long long>(*result.value));
                std::fflush(stdout);
            });
        }
    });
    pump.start(0);
    QTimer::singleShot(30000, &app, [] { QCoreApplication::exit(3); });
    return QCoreApplication::exec();
}
