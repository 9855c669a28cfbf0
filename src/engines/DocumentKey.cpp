#include "engines/DocumentKey.h"

#include "base/StrUtil.h"

// the 32 bytes every user password is padded with
static const u8 kPasswordPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                        0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                        0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

char* DocumentKeyText(const u8* digest, const u8* key) {
    u8 both[kFileDigestSize + kDocumentKeySize];
    memcpy(both, digest, kFileDigestSize);
    memcpy(both + kFileDigestSize, key, kDocumentKeySize);
    char* res = str::BytesToHex(both, sizeof(both));
    SecureZeroMemory(both, sizeof(both));
    return res;
}

// Revisions 2 to 4 keep in /U the padding encrypted with the key (revision
// 2), or the digest of padding and file id encrypted twenty times (3, 4).
static bool VerifyRc4Key(fz_context* ctx, pdf_document* doc, const u8* key, int revision) {
    pdf_crypt* crypt = doc->crypt;
    int keyLen = pdf_crypt_length(ctx, crypt) / 8;
    const u8* u = pdf_crypt_user_password(ctx, crypt);
    if (keyLen < 5 || keyLen > 16 || !u) {
        return false;
    }
    u8 out[32];
    fz_arc4 arc4;
    if (revision == 2) {
        fz_arc4_init(&arc4, key, (size_t)keyLen);
        fz_arc4_encrypt(&arc4, out, kPasswordPadding, 32);
        return memcmp(out, u, 32) == 0;
    }
    fz_md5 md5;
    fz_md5_init(&md5);
    fz_md5_update(&md5, kPasswordPadding, 32);
    pdf_obj* id = pdf_array_get(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(ID)), 0);
    fz_md5_update(&md5, (const u8*)pdf_to_str_buf(ctx, id), pdf_to_str_len(ctx, id));
    fz_md5_final(&md5, out);
    u8 xorKey[16];
    for (int i = 0; i < 20; i++) {
        for (int k = 0; k < keyLen; k++) {
            xorKey[k] = (u8)(key[k] ^ i);
        }
        fz_arc4_init(&arc4, xorKey, (size_t)keyLen);
        fz_arc4_encrypt(&arc4, out, out, 16);
    }
    return memcmp(out, u, 16) == 0;
}

// Revisions 5 and 6 keep in /Perms a block that the key decrypts to bytes
// with "adb" at offset 9. MuPDF does not load /Perms into its crypt (only
// writes it), so it is read from the encryption dictionary itself.
static bool VerifyAes256Key(fz_context* ctx, pdf_document* doc, const u8* key) {
    pdf_obj* encrypt = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Encrypt));
    pdf_obj* perms = pdf_dict_get(ctx, encrypt, PDF_NAME(Perms));
    if (!pdf_is_string(ctx, perms) || pdf_to_str_len(ctx, perms) < 16) {
        return false;
    }
    fz_aes aes;
    if (fz_aes_setkey_dec(&aes, key, 256) != 0) {
        return false;
    }
    u8 iv[16]{};
    u8 out[16];
    fz_aes_crypt_cbc(&aes, FZ_AES_DECRYPT, 16, iv, (const u8*)pdf_to_str_buf(ctx, perms), out);
    bool ok = out[9] == 'a' && out[10] == 'd' && out[11] == 'b';
    SecureZeroMemory(out, sizeof(out));
    return ok;
}

bool VerifyDocumentKey(fz_context* ctx, pdf_document* doc, const u8* key) {
    if (!doc || !doc->crypt) {
        return false;
    }
    bool ok = false;
    fz_var(ok);
    fz_try(ctx) {
        int revision = pdf_crypt_revision(ctx, doc->crypt);
        if (revision >= 2 && revision <= 4) {
            ok = VerifyRc4Key(ctx, doc, key, revision);
        } else if (revision == 5 || revision == 6) {
            ok = VerifyAes256Key(ctx, doc, key);
        }
    }
    fz_catch(ctx) {
        fz_report_error(ctx);
        ok = false;
    }
    return ok;
}
