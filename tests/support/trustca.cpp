// The test's certificate authority in the Windows system's trust, for
// webstow's TLS tests (under Wine: the tests' own prefix), and out again:
//   trustca add FILE.pem      into the local machine's root store
//   trustca remove FILE.pem   out of it
// The local machine's store, not the user's: adding to the user's asks the
// user first on Windows. Its registry store itself, not the system store
// that gathers it with others: Wine deletes nothing through that one. A FILE
// that is not there is nothing to do (the run started no TLS servers). Ends
// with 0, or 1 with the reason.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    if (argc != 3 || (strcmp(argv[1], "add") != 0 && strcmp(argv[1], "remove") != 0)) {
        printf("usage: trustca add|remove FILE.pem\n");
        return 1;
    }
    FILE *in = fopen(argv[2], "rb");
    if (in == nullptr) {
        printf("%s: not there, nothing to do\n", argv[2]);
        return 0;
    }
    static char pem[65536];
    size_t length = fread(pem, 1, sizeof pem, in);
    fclose(in);
    static BYTE der[65536];
    DWORD derlength = sizeof der;
    if (length == sizeof pem || !CryptStringToBinaryA(pem, (DWORD)length, CRYPT_STRING_BASE64HEADER,
                                                      der, &derlength, nullptr, nullptr)) {
        printf("%s: not one PEM certificate\n", argv[2]);
        return 1;
    }
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_A, 0, 0,
                                     CERT_SYSTEM_STORE_LOCAL_MACHINE, "Root");
    if (store == nullptr) {
        printf("cannot open the machine's root store: error %lu\n", GetLastError());
        return 1;
    }
    bool done;
    if (strcmp(argv[1], "add") == 0) {
        done = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der, derlength,
                                                CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    } else {
        PCCERT_CONTEXT wanted = CertCreateCertificateContext(X509_ASN_ENCODING, der, derlength);
        PCCERT_CONTEXT found =
            wanted == nullptr ? nullptr
                              : CertFindCertificateInStore(store, X509_ASN_ENCODING, 0,
                                                           CERT_FIND_EXISTING, wanted, nullptr);
        // Deleting frees `found`; a certificate not there is already out.
        done = found == nullptr ? wanted != nullptr : CertDeleteCertificateFromStore(found);
        if (wanted != nullptr) CertFreeCertificateContext(wanted);
    }
    DWORD error = GetLastError();
    // The store is written out as it closes.
    if (!CertCloseStore(store, 0) || !done) {
        printf("%s %s: error 0x%lx\n", argv[1], argv[2], done ? GetLastError() : error);
        return 1;
    }
    printf("%s: %s\n", argv[2], argv[1][0] == 'a' ? "trusted" : "no longer trusted");
    return 0;
}
