#!/usr/bin/env bash
# Compiles the export routine carried by ExportarDORUNA.ps1 with Mono's C#
# compiler held to C# 5 (what Windows PowerShell 5 compiles), and checks its
# pure members against the export file's contract. PowerShell itself cannot
# run here. Skipped, with a message, where mcs or mono is missing.
set -euo pipefail
script="$1"
if ! command -v mcs >/dev/null || ! command -v mono >/dev/null; then
  echo "Sem mcs ou mono: o teste do ExportarDORUNA foi saltado."
  exit 0
fi
pasta=$(mktemp -d)
trap 'rm -rf "$pasta"' EXIT
# The routine is the here-string between "$codigoExportador = @'" and "'@".
awk '/^\$codigoExportador = @'"'"'$/{dentro=1; next} /^'"'"'@$/{dentro=0} dentro' "$script" > "$pasta/Exportador.cs"
test -s "$pasta/Exportador.cs"
cat > "$pasta/Teste.cs" <<'CS'
using System;
using System.Globalization;

public static class Teste
{
    static int falhas = 0;
    static void Igual(string obtido, string esperado, string caso)
    {
        if (obtido != esperado) { Console.WriteLine("FALHOU " + caso + ": obtido [" + obtido + "], esperado [" + esperado + "]"); falhas++; }
    }
    public static int Main()
    {
        Igual(DorunaExportador.Json("a\"b\\c\td\re\nf\u0001"), "\"a\\\"b\\\\c\\td\\re\\nf\\u0001\"", "Json escapes");
        Igual(DorunaExportador.Json("/é\u007f\u2028"), "\"/é\u007f\u2028\"", "Json sem escape");
        Igual(DorunaExportador.Json("x\ud800y\udc00"), "\"x\uFFFDy\uFFFD\"", "Json surrogates sozinhos");
        Igual(DorunaExportador.Json("\ud83d\ude00"), "\"\ud83d\ude00\"", "Json par de surrogates");
        string[] sensiveis = { "SenhaUtilizador", "PWD", "pass", "UserPassword", "senha" };
        foreach (string s in sensiveis) Igual(DorunaExportador.Sensivel(s).ToString(), "True", "Sensivel " + s);
        string[] normais = { "Passaporte", "pwd2", "Nome", "passe" };
        foreach (string s in normais) Igual(DorunaExportador.Sensivel(s).ToString(), "False", "Sensivel " + s);
        Igual(DorunaExportador.Numero(double.NaN), "null", "NaN");
        Igual(DorunaExportador.Numero(double.PositiveInfinity), "null", "infinito");
        Igual(DorunaExportador.Numero(0.1), "0.1", "0.1");
        Igual(DorunaExportador.Numero(-2.5), "-2.5", "-2.5");
        Igual(DorunaExportador.Numero(0.0001), "0.0001", "0.0001");
        Igual(DorunaExportador.Numero(1e-5), "1E-05", "1e-5");
        Igual(DorunaExportador.Numero(123456789012345.0), "123456789012345", "15 algarismos");
        Igual(DorunaExportador.Numero(1e15), "1E+15", "1e15");
        Igual(DorunaExportador.Valor(5.00m, "decimal"), "5.00", "decimal(10,2)");
        Igual(DorunaExportador.Valor(-12.3400m, "money"), "-12.3400", "money");
        Igual(DorunaExportador.Valor(true, "bit"), "true", "bit");
        Igual(DorunaExportador.Valor((short)-7, "smallint"), "-7", "smallint");
        Igual(DorunaExportador.Valor(DBNull.Value, "int"), "null", "NULL");
        Igual(DorunaExportador.Valor(float.NaN, "real"), "null", "real NaN");
        DateTime d = new DateTime(2024, 3, 1, 14, 5, 9, 123);
        Igual(DorunaExportador.Valor(d, "date"), "\"2024-03-01\"", "date");
        Igual(DorunaExportador.Valor(d, "datetime"), "\"2024-03-01 14:05:09\"", "datetime");
        Igual(DorunaExportador.Valor(new DateTimeOffset(d, TimeSpan.FromHours(3)), "datetimeoffset"), "\"2024-03-01 14:05:09\"", "datetimeoffset");
        Igual(DorunaExportador.Valor(new TimeSpan(1, 2, 3, 4), "time"), "\"1.02:03:04\"", "time com dias");
        Igual(DorunaExportador.Valor(new TimeSpan(0, 10, 20, 30, 500), "time"), "\"10:20:30.5000000\"", "time com fracção");
        Igual(DorunaExportador.Valor(new Guid("6F9619FF-8B86-D011-B42D-00C04FC964FF"), "uniqueidentifier"), "\"6f9619ff-8b86-d011-b42d-00c04fc964ff\"", "guid");
        Igual(DorunaExportador.Valor(new byte[] { 0, 1, 255 }, "varbinary"), "{\"b64\":\"AAH/\"}", "varbinary");
        Igual(DorunaExportador.Valor(new byte[DorunaExportador.LimiteBinario], "varbinary").Substring(0, 9), "{\"b64\":\"A", "no limite");
        Igual(DorunaExportador.Valor(new byte[DorunaExportador.LimiteBinario + 1], "varbinary"), "null", "acima do limite");
        Igual(DorunaExportador.Valor("texto \"x\"", "nvarchar"), "\"texto \\\"x\\\"\"", "nvarchar");
        Console.WriteLine(falhas == 0 ? "ExportarDORUNA: rotina conforme." : falhas + " falha(s).");
        return falhas == 0 ? 0 : 1;
    }
}
CS
mcs -langversion:5 -warnaserror+ -r:System.Data.dll -out:"$pasta/teste.exe" "$pasta/Exportador.cs" "$pasta/Teste.cs"
mono "$pasta/teste.exe"
