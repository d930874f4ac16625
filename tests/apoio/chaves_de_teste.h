// Fixed RSA keys for the signature tests, so that signatures can be compared
// with values computed outside the program.
#pragma once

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

}  // namespace mercalo::teste
