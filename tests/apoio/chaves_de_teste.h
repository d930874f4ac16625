// Fixed RSA keys for the signature tests, so that signatures can be compared
// with values computed outside the program.
#pragma once
#include <string>

namespace mercalo::teste {

// A 1024-bit key in PKCS #8 PEM.
inline constexpr const char* kChave1024 = R"(-----BEGIN PRIVATE KEY-----
MIICdwIBADANBgkqhkiG9w0BAQEFAASCAmEwggJdAgEAAoGBAMGEGPyKaaZMizv7
uR72IQhSLHykNPV3GnupFebaLO2zEJYHxmKNCAcWC1DlUfdYg2KJ7QOXBVo1JVmz
MKYTy02GA7lQEl/S0DQ5xwnw7k5LDtQw42b8ufTPy1YfUPmHgwgpWDw7Io/g8y8F
m4/Y5laFz6KKVO+pzajLcVsrQyd7AgMBAAECgYBSAGMCKLjqMkdR7LIeT5fhych2
LLMQTR8Yxaa1Q0CEnTtrB/Jl8nMzZYD4D6SzFnveNqoLumQXPKwOHaOAzKR6AJGT
SfeuEfyVD4/adncNFlTP1HGLvgdnitEbauQT59T7S6UR8/hfvFJJ5ZQbcQAb2PiY
SpsDBPuktXb9EJankQJBAPgEErFPRTp2i2xB/+uLF2+Wku7coYBufLrkQFyaeUGV
9+/+WnJvAzXuwbL7AdQO5cBmUlOqOb934Oi8T8gMezMCQQDHvuJ/NVYJlyUJK/jh
omsx61707kbeGVzUmXJd/V9yorUyf6JofMu5Ql8ldSxqQ8/Ia/KEdPQHKeVDXQO4
zGKZAkEAxjPLFHP7KSuPZGaiNQSlKAI3Tjh3wIGLoHfEj7zLZoSI7fxhH85jzHgP
yA8cePGm3klnRYFmQQN2c8f6Ii8HTQJAYoVnaEEhd8eCL/ztXDVlVBD5HCwu7jtq
Sz6IZ42it4NDhm3n6EutnGn9Thd2Wc+qu/tqeiTJfIMQnuJRBKRi+QJBAJlv32Kj
OjAtvXSn2dlEIfzGY6DXmVlbKGJxfz2IyfKhTo4KF52ekp5WjakUxgPMhsBHi4ri
HBwme/HbL199A4k=
-----END PRIVATE KEY-----
)";

// The same key in PKCS #1 PEM.
inline constexpr const char* kChave1024Pkcs1 = R"(-----BEGIN RSA PRIVATE KEY-----
MIICXQIBAAKBgQDBhBj8immmTIs7+7ke9iEIUix8pDT1dxp7qRXm2iztsxCWB8Zi
jQgHFgtQ5VH3WINiie0DlwVaNSVZszCmE8tNhgO5UBJf0tA0OccJ8O5OSw7UMONm
/Ln0z8tWH1D5h4MIKVg8OyKP4PMvBZuP2OZWhc+iilTvqc2oy3FbK0MnewIDAQAB
AoGAUgBjAii46jJHUeyyHk+X4cnIdiyzEE0fGMWmtUNAhJ07awfyZfJzM2WA+A+k
sxZ73jaqC7pkFzysDh2jgMykegCRk0n3rhH8lQ+P2nZ3DRZUz9Rxi74HZ4rRG2rk
E+fU+0ulEfP4X7xSSeWUG3EAG9j4mEqbAwT7pLV2/RCWp5ECQQD4BBKxT0U6dots
Qf/rixdvlpLu3KGAbny65EBcmnlBlffv/lpybwM17sGy+wHUDuXAZlJTqjm/d+Do
vE/IDHszAkEAx77ifzVWCZclCSv44aJrMete9O5G3hlc1JlyXf1fcqK1Mn+iaHzL
uUJfJXUsakPPyGvyhHT0BynlQ10DuMximQJBAMYzyxRz+ykrj2RmojUEpSgCN044
d8CBi6B3xI+8y2aEiO38YR/OY8x4D8gPHHjxpt5JZ0WBZkEDdnPH+iIvB00CQGKF
Z2hBIXfHgi/87Vw1ZVQQ+RwsLu47aks+iGeNoreDQ4Zt5+hLrZxp/U4XdlnPqrv7
anokyXyDEJ7iUQSkYvkCQQCZb99iozowLb10p9nZRCH8xmOg15lZWyhicX89iMny
oU6OChednpKeVo2pFMYDzIbAR4uK4hwcJnvx2y9ffQOJ
-----END RSA PRIVATE KEY-----
)";

// Its public key in SubjectPublicKeyInfo PEM, as the program writes it.
inline constexpr const char* kChave1024Publica = R"(-----BEGIN PUBLIC KEY-----
MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQDBhBj8immmTIs7+7ke9iEIUix8
pDT1dxp7qRXm2iztsxCWB8ZijQgHFgtQ5VH3WINiie0DlwVaNSVZszCmE8tNhgO5
UBJf0tA0OccJ8O5OSw7UMONm/Ln0z8tWH1D5h4MIKVg8OyKP4PMvBZuP2OZWhc+i
ilTvqc2oy3FbK0MnewIDAQAB
-----END PUBLIC KEY-----
)";

// A 512-bit RSA key (too short) and an elliptic-curve key (not RSA), PKCS #8.
inline constexpr const char* kChave512 = R"(-----BEGIN PRIVATE KEY-----
MIIBVgIBADANBgkqhkiG9w0BAQEFAASCAUAwggE8AgEAAkEAyUxZ/JrGXqJIeq9J
hTdEUnEy0Ch+3QmqflVJyo0EOdWqPxoYqscpfsbYId09xRKmXM2DppKcC4mSBtSH
mPJvjwIDAQABAkBKeza8kaQeddttkZgZc3aTLpFHlgRC0wXDktkn2f+bSfx/w0SK
UvBEAugaEdpP7rCLA3OIomD+JAVV33K6VL+BAiEA7Hu6X2pG515TCgg3ciDQ24KZ
5AA50jNlDxKa0FBYF88CIQDZ6UFhFUO098NqTcd9ZPeJ/hB2bFt+uYxDFZ61sRpc
QQIhAMTAVFmaVI+fHLuWBnt/7gUT7fGSdoj6lbQqqH90uTZlAiEAkRcSBQYXksL1
Ri6LiR5VA3g6ld8H/JSmo3QdvHQzTQECIQCjp96/IuPx3dfKfq2SYYpGbMB1X77x
p4oIG/rzwbTLVA==
-----END PRIVATE KEY-----
)";
inline constexpr const char* kChaveEc = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgMOnQ4GaW6i2RrYRh
+YYVULqPQ+BIzAujCn7UDMmIA2ahRANCAASGx+cDPqWKHSNIc/7vCCzE9G5cfwxr
zUq3owyMqsqke+8RIHDAS4JV64R3axNmfn6n0qdhYk74pFelsXqgMuKn
-----END PRIVATE KEY-----
)";

// The 1024-bit key in PKCS #1 with the last byte of its modulus changed
// from 0x7b to 0x7d: it parses, but the modulus is not the product of its
// primes, so nothing it signs verifies.
inline std::string chave_1024_danificada() {
  std::string pem = kChave1024Pkcs1;
  pem.replace(pem.find("K0MnewIDAQAB"), 12, "K0MnfQIDAQAB");
  return pem;
}

// The 1024-bit key protected by the password "segredo": PKCS #1 with
// Proc-Type headers, and enciphered PKCS #8.
inline constexpr const char* kChave1024CifradaPkcs1 = R"(-----BEGIN RSA PRIVATE KEY-----
Proc-Type: 4,ENCRYPTED
DEK-Info: AES-128-CBC,A780C9667F543684B0FE6EB8C5194499

OVfEPHqWr+x1WAeVTYdy8Jo16wgBNKkFL5TvJ8A4umkgCGOxHZqOGwvO6zpbYzoy
H0c88/FzF/BJkx3wXE2O1Wq/vqG2kiS+AYW3mslbiidLfuB5soJX1DKWV4ZE5NfQ
rwlU5ZU6FrNuftYaWX5nz4hFtNjtafBdtE07rava4NKM/DTxbVc1eoggJRJBSHeJ
K4O4DET8cNY7pQmgGlg59rMMJdfdwXTBJ5ZRs5FbNQuE0Hn1kUGm7w1uZGDRk5zU
b2WXKxy9UWmsN9l64L1cwlTZ3lpAqfm8Ie3YTvh4I7vLa5YaEV8PCamk0eV2KXya
ZWQWLRbNiKtxpDpVucvgR54QOB5+w/Pt/1EPKBwEAyCCt/H47g8aCpqN+RHmlGUy
aUCADMb3eFgBBK6LlWJJ8IWBI9zY0/S6Z/atluUSiKOA9Rebq78deDSYVJO1IdSN
FDf2yp3rJtQgfciTlzDvBfbINyStHbiTvWpw9Z7CwlKYUWI6e7FjCxOwT6JXf4pq
Ow+cKpVHwHfsi6NsFsuHDMcLaPthcd9cp7Bv+lV2J82x7IFB4lYBwveTLMGfnOK2
wh7fRcHo669Kq9alXe+xNB2OONAkCM/S8B+b1N6EygHoGcLlaumcgPYW7o/tYRkJ
mUnnuNd+UMn1MhBrbSAfGUobBZyWGQbMmfOy1CKOyJlk3DxKo67naGnRW4+1DfmT
7++jQ2uOidHUQ08rY0/ymy/FHmzCmyrsoFPRMATydDQs+MDkndE2JWJpwu6y46Mh
GICOjHucfexh4nG7v5roaabingXedGCcGbTuIs7Cwanx/vDYM6kzjqwZoLUCbPQm
-----END RSA PRIVATE KEY-----
)";
inline constexpr const char* kChave1024CifradaPkcs8 = R"(-----BEGIN ENCRYPTED PRIVATE KEY-----
MIIC3TBXBgkqhkiG9w0BBQ0wSjApBgkqhkiG9w0BBQwwHAQI6+N567BtX44CAggA
MAwGCCqGSIb3DQIJBQAwHQYJYIZIAWUDBAEqBBDFTWgCYJB/UBk5gUoL35bzBIIC
gMim3lf+a6O4incGsL9AkaApvynPdbKDNub07JfftonxLP7wlS8rO3V5ML8ookso
yQWEW38Y/XEFzyOPz7bl666twYocuSpumDfjc3Q4Ure8Ox6y/2Y5/qHVwPLAovd+
SU6fvvDx/ceMUpOSXIqxry/Cmrvb+n3JDc/mVJXmcAt/xLZmU4ZI1op1CJHNuulw
SW5ld7XFW7R/rcB+RqKLVE+8Gs2wHsmlj2SrSqA926wM1y9UcXwJ1vDxc/9gVUjq
Fgv3vPkkRkobgCFkrRCOOq/M66SHNVBnxr3LNnAEdh7X8q4kq4RugTqKrdvw3GLv
z0UcYfetcR86RqPKZqcKUsXt/ZQzwQrXx4GY3ce+oq+MLBVqKBpJ7xxl9RDhugcs
tPuLi5CTLi6cpDfoW0O+QKrffag9M1l462TPBqn2ZUyGEG+sap4v8iuy3QBiD92D
+nTvGPwoywYzh3E+z/NRTCH9zdRE/va0scznOs4x2Ojghmyhsdtz54goNt9364UJ
J7WvUoxkO2Rm79Rfs7pp3ip9m/BRfPW47i0n7pODiKdowPA7jZgTBroVk+sDB8hl
aSz94ZOddfyxgmieAOhnc9l7OXLAsBzHXi0O0mzDDzWoDuzqN0D+AMq91KvlwRkL
6nu8ljObLhdGFb7aNb23T1tMRTkDGOr28eTzuEgnn6jV6H2EHRpgHB/ys/SK7zIw
j3WNcfJ65R68vYwM6QdSZCyur/ek7ESzCteFxQl3sujnaMDlDMUmFUxnFNo8AHgy
owfQ2pNbheoDJA30rcCt5xtJyR67XRDlM0JxHYVrL8OLieNLeCvJEegz5vWJqzwY
aPJkUtcMjMVasUGxg9KR2Hk=
-----END ENCRYPTED PRIVATE KEY-----
)";

}  // namespace mercalo::teste
