// Shared by the server tests that need PostgreSQL: a fresh database on the server the test command
// starts (its connection URI in TESSARY_TEST_POSTGRES), dropped when the object goes.
#pragma once
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

struct PostgresDatabase {
    std::string uri; // empty when no PostgreSQL server is given to the tests
    std::string name;

    PostgresDatabase()
    {
        const char *base = std::getenv("TESSARY_TEST_POSTGRES");
        if (!base || !*base)
            return;
        static std::atomic<int> counter{0};
        name = "tessary_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
        if (!command(std::string("DROP DATABASE IF EXISTS ") + name + " WITH (FORCE)") ||
            !command("CREATE DATABASE " + name))
            return;
        uri = "postgresql:///" + name;
    }
    ~PostgresDatabase()
    {
        if (!uri.empty())
            command("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    }
    // Runs sql on the server's maintenance database.
    static bool command(const std::string &sql)
    {
        PGconn *c = PQconnectdb(std::getenv("TESSARY_TEST_POSTGRES"));
        if (PQstatus(c) == CONNECTION_OK)
            PQclear(PQexec(c, "SET client_min_messages = warning"));
        PGresult *r = PQstatus(c) == CONNECTION_OK ? PQexec(c, sql.c_str()) : nullptr;
        bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        PQfinish(c);
        return ok;
    }
    // Runs sql on this test's database and returns the first value of the answer ("" when none).
    std::string value(const std::string &sql) const
    {
        PGconn *c = PQconnectdb(uri.c_str());
        PGresult *r = PQstatus(c) == CONNECTION_OK ? PQexec(c, sql.c_str()) : nullptr;
        std::string v = r && PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) ? PQgetvalue(r, 0, 0) : "";
        PQclear(r);
        PQfinish(c);
        return v;
    }
};

// Skips the test when the test command gave no PostgreSQL server.
#define REQUIRE_POSTGRES(db)                                                                                    \
    if ((db).uri.empty())                                                                                       \
    GTEST_SKIP() << "no PostgreSQL server: run the tests through ./test.sh, or set TESSARY_TEST_POSTGRES"
