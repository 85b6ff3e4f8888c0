// libpq's functions, as the PostgreSQL engine calls them: loaded with
// dlopen when the first connection is made, so that a service that keeps
// its classes in SQLite never loads libpq and what it pulls in (Kerberos,
// LDAP, TLS), which would cost every start some milliseconds.
#pragma once

#include <libpq-fe.h>

struct LibpqFunctions {
  decltype(&PQconnectdbParams) connectdbParams;
  decltype(&PQstatus) status;
  decltype(&PQerrorMessage) errorMessage;
  decltype(&PQsetNoticeProcessor) setNoticeProcessor;
  decltype(&PQparameterStatus) parameterStatus;
  decltype(&PQexec) exec;
  decltype(&PQexecParams) execParams;
  decltype(&PQresultStatus) resultStatus;
  decltype(&PQresultErrorMessage) resultErrorMessage;
  decltype(&PQntuples) ntuples;
  decltype(&PQnfields) nfields;
  decltype(&PQgetisnull) getisnull;
  decltype(&PQgetvalue) getvalue;
  decltype(&PQgetlength) getlength;
  decltype(&PQclear) clear;
  decltype(&PQfinish) finish;
};

// The library's functions, loaded once for the whole process; SqlError
// when libpq is not installed or lacks one of them.
const LibpqFunctions& Libpq();
