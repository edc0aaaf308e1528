// webstow's exchange with the server: the socket library, name resolution,
// the PUT request and the verdict on the answer.
#pragma once

#include "port/winsock.h"
#include "webstow/putparms.h"

#include <cstdint>

// Exit statuses of webstow's own; otherwise it ends with the server's status
// code, 100 to 999 (exitstatus below).
enum : int {
    webstowusage = 1,        // usage, help or version text; a mistake on the command line
    webstownofile = 2,       // the local file could not be opened
    webstownowinsock = 3,    // the socket library could not be started
    webstownoresolve = 4,    // the server name could not be resolved
    webstownosocket = 5,     // no socket
    webstownoconnect = 6,    // the connection failed
    webstowlongpassword = 7, // the typed password is longer than maxuserid
    webstownosend = 8,       // sending failed
    webstowshortsend = 9,    // not all data was sent
    webstownosize = 10,      // the file's size could not be taken
    webstowtoobig = 11,      // the file is 4 GB or more
    webstownoread = 12,      // reading the local file failed
    webstownoreceive = 13,   // receiving failed
    webstownotls = 14,       // https://: the server not verified; nothing was sent
    webstowbadanswer = 15,   // the first response record is not a valid status line
};

// Starts the socket library asking for version 1.1. Returns 0, 199 when the
// library will not use 1.1, or the start-up's own error. webstow calls it at
// level 0, the only level there is: it reports through its result alone.
int initwinsock(unsigned level);

// The IPv4 address (network byte order) of a dotted address or a host name.
// Returns 0; -1 with the address 0xFFFFFFFF for an unknown name; -3 with the
// address 0 for any other failure.
int resolvehost(const char *name, uint32_t *address);

// Sends one piece (over the socket's TLS session when it has one), with CR
// LF added after `length` when `addcrlf` is 1 (the buffer holds `size`
// bytes, the CR LF included), and shows it when `echo` is 1. Returns only
// when all of it went out: a failure ends the process with webstownosend, an
// incomplete send with webstowshortsend.
void sendrec(SOCKET s, char *buffer, int size, int length, int addcrlf, int echo);

// Characters of the first response record kept for the verdict.
constexpr int maxrecord = 1023;

// Takes one received piece of the answer, `got` bytes in `data`: every CR
// becomes a blank in place; while the first record lasts (*records is 1) its
// characters up to its line feed are kept in `record`, at most maxrecord of
// them (*stored so far); every line feed counts one more record (up to
// INT_MAX). Returns how many bytes of the piece are shown: those through the
// first record's line feed, or all of them with `showall`.
int takeresponse(char *record, int *stored, int *records, char *data, int got, int showall);

// The status code of a first response record of `length` bytes, 100 to 999,
// or -1 when the record is not a valid status line.
int responsestatus(const char *record, int length);

// The run after the command line: file, connection, request, data, answer.
// Returns the exit code: the server's status, or one of the failures above.
int upload(putparms *parms);

// The exit status for an exit code. Windows keeps all 32 bits; where only 8
// bits reach the caller, a server's status keeps 100 to 255 as it is, ends
// 256 to 299 (still success) with 255, and 300 to 999 with its tens (404
// with 40); our own codes stay.
int exitstatus(int code);
