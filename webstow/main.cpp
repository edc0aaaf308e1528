// webstow: sends one local file to an HTTP server with one HTTP/1.0 PUT
// request and ends with the server's status code.
#include "webstow/putparms.h"
#include "webstow/upload.h"
#include "port/console.h"

int main(int argc, char **argv) {
    putparms parms;
    int rc = parseputparms(argc, argv, &parms);
    if (rc != 0) return rc;
    // The password is asked once the server is found: keys typed meanwhile
    // wait unseen for the question.
    if (parms.userid != nullptr && parms.password == nullptr) holdkeys();
    return exitstatus(upload(&parms));
}
