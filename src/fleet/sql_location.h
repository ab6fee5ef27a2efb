#pragma once

#include <QString>
#include <optional>
#include <string>

#include "fleet/sql_dialect.h"

namespace kv6::fleet {

// Where the store lives, from --db: an SQLite file ("sqlite:" prefix
// optional) or postgresql://USER[:PASSWORD]@HOST[:PORT]/DATABASE[?KEY=VALUE&...]
// whose query items are passed to libpq as they are (passfile=PATH,
// sslmode=..., connect_timeout=...). A password may stand in the URL, in a
// passfile or in PGPASSFILE; it is never part of display().
class SqlLocation {
public:
    [[nodiscard]] static std::optional<SqlLocation> parse(const QString& text, std::string& error);

    [[nodiscard]] SqlDialect::Kind kind() const { return m_kind; }
    [[nodiscard]] const QString& file() const { return m_file; }
    [[nodiscard]] const QString& host() const { return m_host; }
    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] const QString& user() const { return m_user; }
    [[nodiscard]] const QString& password() const { return m_password; }
    [[nodiscard]] const QString& database() const { return m_database; }
    // libpq keywords, "key=value;key=value" as QSqlDatabase::setConnectOptions takes them.
    [[nodiscard]] const QString& connectOptions() const { return m_connectOptions; }
    // The location without any password, for logs and messages.
    [[nodiscard]] const QString& display() const { return m_display; }

private:
    SqlDialect::Kind m_kind = SqlDialect::Kind::Sqlite;
    QString m_file;
    QString m_host;
    int m_port = 5432;
    QString m_user;
    QString m_password;
    QString m_database;
    QString m_connectOptions;
    QString m_display;
};

}  // namespace kv6::fleet
