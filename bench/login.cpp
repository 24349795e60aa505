// The login's password check as the host runs it for a user stored with a hash (SQLite, and
// PostgreSQL's shared layout): the user's salt and iteration count read, PBKDF2-SHA256 of the
// password derived, the hash compared (on PostgreSQL by the server's dbo.zyLoginCheck), against
// libcrypto's PKCS5_PBKDF2_HMAC of the same password, salt and iteration count. The connection
// is open on both sides, as the host has it when it checks. One engine per run: ZY_TEST_ENGINE.
#include "support/Pairs.h"
#include "support/Process.h"

#include "database/lib/Schema.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <memory>

namespace {

const QString kCode = QStringLiteral("1001");
const QString kPassword = QStringLiteral("口令bench1"); // 10 bytes in the login block (GBK)

std::unique_ptr<zytest::TestDatabase> &database()
{
    static std::unique_ptr<zytest::TestDatabase> db;
    return db;
}

void BM_login_check(benchmark::State &state)
{
    zytest::TestDatabase &db = *database();
    // The stored parameters, read once: the baseline derives from the same ones.
    const QStringList row
        = db.rows(QStringLiteral("select PwdIter, PwdSalt from tXtUser where UserCode = '1001'"));
    const int iterations = row.at(0).section(QLatin1Char('|'), 0, 0).toInt();
    const QByteArray salt
        = QByteArray::fromHex(row.at(0).section(QLatin1Char('|'), 1).toLatin1());
    const QByteArray password = kPassword.toUtf8();
    const zybench::Step baseline {{}, [&] {
                                      unsigned char out[32];
                                      if (PKCS5_PBKDF2_HMAC(password.constData(),
                                                            int(password.size()),
                                                            reinterpret_cast<const unsigned char *>(
                                                                salt.constData()),
                                                            int(salt.size()), iterations,
                                                            EVP_sha256(), sizeof out, out)
                                          != 1)
                                          return 0L;
                                      benchmark::DoNotOptimize(out);
                                      return 1L;
                                  }};
    const zybench::Step measured {
        {}, [&] { return zydb::checkPassword(db.db(), kCode, kPassword) ? 1L : 0L; }};
    zybench::runPairs(state, "login_check", 1.2, 1, baseline, measured);
}

} // namespace

int main(int argc, char **argv)
{
    zybench::prepareProcess();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!zybench::selected({"login_check"}))
        return 0;
    if (zytest::TestDatabase::unavailable()) {
        std::fprintf(stderr, "engine %s not reachable\n", zybench::engineName().c_str());
        return 1;
    }
    database() = std::make_unique<zytest::TestDatabase>();
    // The iteration count every new user gets.
    zydb::addUser(database()->db(), kCode, QStringLiteral("张伟"), kPassword);
    benchmark::RegisterBenchmark("login_check", BM_login_check)
        ->Iterations(zybench::benchPairs())
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    const int over = zybench::printResults();
    database().reset();
    benchmark::Shutdown();
    return over > 0 ? 2 : 0;
}
