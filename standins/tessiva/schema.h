// The tables of the Hub's database. Schema 1 is what versions before
// 0.9.0-preview.128 wrote; schema 2 adds the migrations table and the task
// index.
#pragma once

#include <span>
#include <string>

namespace tessiva {

// The statements that create schema `schema` from nothing.
std::string schema_creation_sql(int schema);

// The statements that take schema 1 to schema 2; safe to run twice, since a
// migration stopped half-way runs again at the next start.
std::string schema_1_to_2_sql();

// The account tables of schema 2 (token_meta, user_meta, user_avatars), also
// run on every open of a schema-2 database written before they joined it.
std::string schema_2_account_tables_sql();

struct SchemaColumn {
  const char* table;
  const char* column;
  const char* definition;
};
// Columns schema 2 adds to tables of schema 1 (memberships.agent_access,
// users.avatar_url).
std::span<const SchemaColumn> schema_2_columns();

}  // namespace tessiva
