<#
  ExportarDORUNA - exporta os dados do DORUNA (SQL Server) para um ficheiro .doruna,
  que o Mercalo importa em Sistema → Importar dados do DORUNA → Ficheiro exportado.

  Só lê a base do DORUNA: não altera nada. As colunas de senhas não são exportadas.

  Requisitos: Windows 7 SP1 ou posterior, Windows PowerShell 5 e .NET Framework 4.5,
  no computador onde está o SQL Server do DORUNA (ou num que o alcance).

  Uso:
    powershell -ExecutionPolicy Bypass -File ExportarDORUNA.ps1 [-Conexao C:\DORUNA GC\Dalvero.ini] [-Servidor NOME\INSTANCIA] [-Destino C:\pasta]
#>
param(
  [string]$Conexao = '',
  [string]$Servidor = '',
  [string]$Destino = ''
)

$codigoExportador = @'
using System;
using System.Collections.Generic;
using System.Data.SqlClient;
using System.Globalization;
using System.IO;
using System.IO.Compression;
using System.Text;

public static class DorunaExportador
{
    public const int LimiteBinario = 8 * 1024 * 1024;

    static readonly CultureInfo Inv = CultureInfo.InvariantCulture;

    // A JSON text: the two-character escapes, \u00XX below U+0020, every other
    // character as it is; an unpaired surrogate becomes U+FFFD.
    public static string Json(string s)
    {
        StringBuilder sb = new StringBuilder(s.Length + 2);
        sb.Append('"');
        for (int i = 0; i < s.Length; i++)
        {
            char c = s[i];
            if (char.IsHighSurrogate(c))
            {
                if (i + 1 < s.Length && char.IsLowSurrogate(s[i + 1])) { sb.Append(c); sb.Append(s[i + 1]); i++; }
                else sb.Append('\uFFFD');
                continue;
            }
            if (char.IsLowSurrogate(c)) { sb.Append('\uFFFD'); continue; }
            switch (c)
            {
                case '"': sb.Append("\\\""); break;
                case '\\': sb.Append("\\\\"); break;
                case '\n': sb.Append("\\n"); break;
                case '\r': sb.Append("\\r"); break;
                case '\t': sb.Append("\\t"); break;
                default:
                    if (c < ' ') sb.Append("\\u").Append(((int)c).ToString("x4", Inv));
                    else sb.Append(c);
                    break;
            }
        }
        sb.Append('"');
        return sb.ToString();
    }

    // Password-like columns are written as null in every row.
    public static bool Sensivel(string coluna)
    {
        string n = coluna.ToLowerInvariant();
        return n.Contains("senha") || n.Contains("password") || n == "pwd" || n == "pass";
    }

    // A real in the round-trip form; not-a-number and the infinities as null.
    public static string Numero(double d)
    {
        if (double.IsNaN(d) || double.IsInfinity(d)) return "null";
        return d.ToString("R", Inv);
    }

    // One value of a row, by its kind; `tipo` is the column's SQL type name lower-cased.
    public static string Valor(object v, string tipo)
    {
        if (v == null || v is DBNull) return "null";
        if (v is bool) return (bool)v ? "true" : "false";
        if (v is byte || v is short || v is int || v is long) return Convert.ToInt64(v, Inv).ToString(Inv);
        if (v is decimal) return ((decimal)v).ToString(Inv);
        if (v is double) return Numero((double)v);
        if (v is float) return Numero((double)(float)v);
        if (v is DateTime)
        {
            DateTime d = (DateTime)v;
            return Json(tipo == "date" ? d.ToString("yyyy-MM-dd", Inv) : d.ToString("yyyy-MM-dd HH:mm:ss", Inv));
        }
        if (v is DateTimeOffset) return Json(((DateTimeOffset)v).ToString("yyyy-MM-dd HH:mm:ss", Inv));
        if (v is TimeSpan) return Json(((TimeSpan)v).ToString("c", Inv));
        if (v is byte[])
        {
            byte[] b = (byte[])v;
            if (b.Length > LimiteBinario) return "null";
            return "{\"b64\":\"" + Convert.ToBase64String(b) + "\"}";
        }
        if (v is Guid) return Json(((Guid)v).ToString("D"));
        return Json(Convert.ToString(v, Inv));
    }

    static string Nome(string s) { return "[" + s.Replace("]", "]]") + "]"; }

    // Writes every user table and the chosen views to `ficheiro`; gives the
    // objects processed, the rows written, then one warning per failed object.
    public static string[] Exportar(string ligacao, string origem, string ficheiro, string[] vistas)
    {
        List<string> avisos = new List<string>();
        long objectos = 0, total = 0;
        HashSet<string> aceites = new HashSet<string>(vistas, StringComparer.OrdinalIgnoreCase);
        using (SqlConnection con = new SqlConnection(ligacao))
        {
            con.Open();
            List<string[]> lista = new List<string[]>();
            using (SqlCommand cmd = new SqlCommand(
                "SELECT s.name, o.name, o.type FROM sys.objects o JOIN sys.schemas s ON s.schema_id = o.schema_id " +
                "WHERE (o.type = 'U' AND o.is_ms_shipped = 0) OR o.type = 'V' ORDER BY o.type, o.name", con))
            using (SqlDataReader r = cmd.ExecuteReader())
            {
                while (r.Read())
                {
                    string tipo = r.GetString(2).Trim();
                    string nome = r.GetString(1);
                    if (tipo == "U" || (tipo == "V" && aceites.Contains(nome))) lista.Add(new string[] { r.GetString(0), nome, tipo });
                }
            }
            using (FileStream f = new FileStream(ficheiro, FileMode.Create, FileAccess.Write))
            using (GZipStream gz = new GZipStream(f, CompressionMode.Compress))
            using (StreamWriter w = new StreamWriter(gz, new UTF8Encoding(false), 65536))
            {
                w.NewLine = "\n";
                w.WriteLine("{\"formato\":\"doruna-exportacao\",\"versao\":1,\"origem\":" + Json(origem) +
                            ",\"data\":" + Json(DateTime.Now.ToString("yyyy-MM-dd HH:mm:ss", Inv)) +
                            ",\"computador\":" + Json(Environment.MachineName) +
                            ",\"objectos\":" + lista.Count.ToString(Inv) + "}");
                foreach (string[] o in lista)
                {
                    Console.Write("  " + o[1].PadRight(44));
                    long registos = 0;
                    try
                    {
                        using (SqlCommand cmd = new SqlCommand("SELECT * FROM " + Nome(o[0]) + "." + Nome(o[1]), con))
                        {
                            cmd.CommandTimeout = 0;
                            using (SqlDataReader r = cmd.ExecuteReader())
                            {
                                int n = r.FieldCount;
                                string[] tipos = new string[n];
                                bool[] sensiveis = new bool[n];
                                StringBuilder cab = new StringBuilder();
                                cab.Append("{\"tabela\":").Append(Json(o[1]));
                                cab.Append(",\"tipo\":").Append(o[2] == "V" ? "\"VISTA\"" : "\"TABELA\"").Append(",\"colunas\":[");
                                for (int i = 0; i < n; i++)
                                {
                                    string coluna = r.GetName(i);
                                    tipos[i] = r.GetDataTypeName(i).ToLowerInvariant();
                                    sensiveis[i] = Sensivel(coluna);
                                    if (i > 0) cab.Append(',');
                                    cab.Append(Json(coluna));
                                }
                                cab.Append("]}");
                                w.WriteLine(cab.ToString());
                                StringBuilder linha = new StringBuilder();
                                while (r.Read())
                                {
                                    linha.Length = 0;
                                    linha.Append('[');
                                    for (int i = 0; i < n; i++)
                                    {
                                        if (i > 0) linha.Append(',');
                                        linha.Append(sensiveis[i] ? "null" : Valor(r.GetValue(i), tipos[i]));
                                    }
                                    linha.Append(']');
                                    w.WriteLine(linha.ToString());
                                    registos++;
                                }
                            }
                        }
                        w.WriteLine("{\"fim\":" + Json(o[1]) + ",\"registos\":" + registos.ToString(Inv) + "}");
                        Console.WriteLine(registos.ToString("N0") + " registos");
                    }
                    catch (Exception e)
                    {
                        // When the file itself cannot be written, this line fails too and the export ends.
                        w.WriteLine("{\"fim\":" + Json(o[1]) + ",\"registos\":" + registos.ToString(Inv) + ",\"erro\":" + Json(e.Message) + "}");
                        Console.WriteLine("ERRO: " + e.Message);
                        avisos.Add(o[1] + ": " + e.Message);
                    }
                    objectos++;
                    total += registos;
                }
                w.WriteLine("{\"concluido\":true,\"objectos\":" + objectos.ToString(Inv) + ",\"registos\":" + total.ToString(Inv) + "}");
            }
        }
        List<string> r2 = new List<string>();
        r2.Add(objectos.ToString(Inv));
        r2.Add(total.ToString(Inv));
        r2.AddRange(avisos);
        return r2.ToArray();
    }
}
'@

$vistas = @('vsBancosContas', 'vsClientes', 'vsDocsProformaCabessalho', 'vsDocsProformaDetalhes', 'vsFornecedores',
  'vsOficinaFichaAutomovel', 'vsOrdemServicoCabessalho', 'vsOrdemServicoDetalhes', 'vsProformaDetalhes',
  'vsRhProcesamentoHonorarios', 'vsSAFT_REC_Cabecalho', 'vsSAFT_ReciboLinha', 'vsTotalporPagtoRecibos')

function Sair([int]$codigo) {
  Write-Host ''
  Read-Host 'Prima Enter para fechar' | Out-Null
  exit $codigo
}

try { $Host.UI.RawUI.WindowTitle = 'Mercalo - Exportar dados do DORUNA' } catch { }

Write-Host ''
Write-Host '  Mercalo - Exportar dados do DORUNA' -ForegroundColor Cyan
Write-Host ('  ' + ('-' * 33)) -ForegroundColor Cyan
Write-Host ''

# 1. The connection settings files.
$candidatos = New-Object System.Collections.Generic.List[string]
if ($Conexao -ne '') {
  $candidatos.Add($Conexao)
} else {
  $propria = $PSScriptRoot
  if ($propria) {
    $candidatos.Add((Join-Path $propria 'Dalvero.ini'))
    $pai = Split-Path $propria -Parent
    if ($pai) { $candidatos.Add((Join-Path $pai 'Dalvero.ini')) }
  }
  $raizes = @('C:\', 'D:\', 'E:\', $env:ProgramFiles, ${env:ProgramFiles(x86)}, $env:USERPROFILE)
  if ($env:USERPROFILE) { $raizes += (Join-Path $env:USERPROFILE 'Desktop') }
  foreach ($raiz in $raizes) {
    if (-not $raiz -or -not (Test-Path -LiteralPath $raiz)) { continue }
    foreach ($pasta in @(Get-ChildItem -LiteralPath $raiz -Directory -ErrorAction SilentlyContinue)) {
      if ($pasta.Name -notlike '*doruna*') { continue }
      $candidatos.Add((Join-Path $pasta.FullName 'Dalvero.ini'))
      foreach ($sub in @(Get-ChildItem -LiteralPath $pasta.FullName -Directory -ErrorAction SilentlyContinue)) {
        $candidatos.Add((Join-Path $sub.FullName 'Dalvero.ini'))
      }
    }
  }
}
$vistos = New-Object System.Collections.Generic.HashSet[string]([StringComparer]::OrdinalIgnoreCase)
$existentes = @()
foreach ($c in $candidatos) {
  if ((Test-Path -LiteralPath $c -PathType Leaf) -and $vistos.Add($c)) { $existentes += $c }
}
$ficheiros = @($existentes | Where-Object { $_ -like '*GC*' }) + @($existentes | Where-Object { $_ -notlike '*GC*' })
if ($ficheiros.Count -eq 0) {
  Write-Host '  Não encontrei o Dalvero.ini do DORUNA. Escolha-o na janela que vai abrir.' -ForegroundColor Yellow
  try {
    Add-Type -AssemblyName System.Windows.Forms
    $dialogo = New-Object System.Windows.Forms.OpenFileDialog
    $dialogo.Title = 'Escolha o Dalvero.ini do DORUNA'
    $dialogo.Filter = 'Dalvero.ini|Dalvero.ini|Ficheiros INI (*.ini)|*.ini'
    if ($dialogo.ShowDialog() -eq [System.Windows.Forms.DialogResult]::OK) { $ficheiros = @($dialogo.FileName) }
  } catch { }
}

# 2. The settings.
$base = 'DorunaGC'
$login = 'sa'
$senhas = New-Object System.Collections.Generic.List[string]
$servidores = New-Object System.Collections.Generic.List[string]
foreach ($ini in $ficheiros) {
  try {
    $linhas = [System.IO.File]::ReadAllLines($ini, [System.Text.Encoding]::Default)
  } catch {
    Write-Host "  Não foi possível ler $ini" -ForegroundColor Yellow
    continue
  }
  Write-Host "  Dalvero.ini: $ini"
  foreach ($linha in $linhas) {
    $t = $linha.Trim()
    if ($t.StartsWith('[') -or $t.StartsWith(';')) { continue }
    $igual = $linha.IndexOf('=')
    if ($igual -lt 1) { continue }
    $chave = $linha.Substring(0, $igual).Trim()
    $valor = $linha.Substring($igual + 1)
    switch ($chave) {
      'Source' { if ($valor.Trim() -ne '') { $servidores.Add($valor.Trim()) } }
      'BDados' { if ($valor.Trim() -ne '') { $base = $valor.Trim() } }
      'User' { if ($valor.Trim() -ne '') { $login = $valor.Trim() } }
      'Senha' { $senhas.Add($valor.Trim()); $senhas.Add($valor) }
    }
  }
}
$lista = @()
if ($Servidor -ne '') { $lista += $Servidor }
$lista += $servidores
$lista += @('localhost', '(local)', '.\SQLEXPRESS', 'localhost\SQLEXPRESS', $env:COMPUTERNAME, "$($env:COMPUTERNAME)\SQLEXPRESS")
function SemRepetidos($itens, [bool]$manterVazios) {
  $r = New-Object System.Collections.Generic.List[string]
  $v = New-Object System.Collections.Generic.HashSet[string]
  foreach ($i in $itens) { if (($manterVazios -or $i) -and $v.Add([string]$i)) { $r.Add([string]$i) } }
  return ,$r
}
$lista = SemRepetidos $lista $false
$senhas = SemRepetidos $senhas $true

# 3. Connecting.
function Tentar([string]$srv, [bool]$integrada, [string]$senha) {
  $b = New-Object System.Data.SqlClient.SqlConnectionStringBuilder
  $b['Data Source'] = $srv
  $b['Initial Catalog'] = $base
  if ($integrada) { $b['Integrated Security'] = $true } else { $b['User ID'] = $login; $b['Password'] = $senha }
  $b['Connect Timeout'] = 10
  $b['Application Name'] = 'Mercalo - exportacao'
  $con = New-Object System.Data.SqlClient.SqlConnection($b.ConnectionString)
  try {
    $con.Open()
    $con.Close()
    return $b.ConnectionString
  } catch {
    $e = $_.Exception
    $sql = $null
    while ($e) { if ($e -is [System.Data.SqlClient.SqlException]) { $sql = $e; break }; $e = $e.InnerException }
    if ($sql) {
      $script:ultimoErro = $sql.Message
      if ($sql.Number -eq 18456 -and -not $integrada) { $script:loginRecusado = $true }
    } else {
      $script:ultimoErro = $_.Exception.Message
    }
    return $null
  } finally {
    $con.Dispose()
  }
}

$ultimoErro = ''
$loginRecusado = $false
$ligacao = $null
$ligado = ''
while (-not $ligacao) {
  Write-Host ''
  Write-Host "  A procurar a base $base..."
  foreach ($srv in $lista) {
    foreach ($senha in $senhas) {
      if ($loginRecusado) { break }
      $ligacao = Tentar $srv $false $senha
      if ($ligacao) { break }
    }
    if (-not $ligacao) { $ligacao = Tentar $srv $true '' }
    if ($ligacao) { $ligado = $srv; break }
  }
  if ($ligacao) { break }
  Write-Host ''
  Write-Host "  Não foi possível ligar à base $base." -ForegroundColor Red
  Write-Host "  Último erro: $ultimoErro" -ForegroundColor DarkGray
  Write-Host '  Corra este programa no computador onde está o SQL Server do DORUNA,' -ForegroundColor Yellow
  Write-Host '  ou escreva o nome do servidor (ex.: SERVIDOR-LOJA ou SERVIDOR\SQLEXPRESS).' -ForegroundColor Yellow
  $resposta = Read-Host '  Servidor (Enter para sair)'
  if (-not $resposta -or $resposta.Trim() -eq '') { Sair 1 }
  $lista = @($resposta.Trim())
  $loginRecusado = $false
}
Write-Host "  Ligado a $ligado / $base" -ForegroundColor Green

# 4. Preparing and naming.
try {
  Add-Type -TypeDefinition $codigoExportador -ReferencedAssemblies System.Data -ErrorAction Stop
} catch {
  Write-Host "  Não foi possível preparar o exportador: $($_.Exception.Message)" -ForegroundColor Red
  Sair 1
}
if ($Destino -eq '') { $Destino = [Environment]::GetFolderPath('Desktop') }
if (-not (Test-Path -LiteralPath $Destino)) { New-Item -ItemType Directory -Path $Destino -Force | Out-Null }
$final = Join-Path $Destino ('DORUNA-exportacao-' + (Get-Date -Format 'yyyyMMdd-HHmm') + '.doruna')
$parcial = $final + '.parcial'
$origem = "$ligado/$base"
Write-Host ''
Write-Host '  A exportar (só leitura, nada é alterado no DORUNA):'
$inicio = Get-Date

# 5. and 6. Exporting and finishing.
try {
  $resultado = [DorunaExportador]::Exportar($ligacao, $origem, $parcial, [string[]]$vistas)
} catch {
  $e = $_.Exception
  while ($e.InnerException) { $e = $e.InnerException }
  Write-Host ''
  Write-Host "  A exportação falhou: $($e.Message)" -ForegroundColor Red
  Remove-Item -LiteralPath $parcial -Force -ErrorAction SilentlyContinue
  Sair 1
}
Move-Item -LiteralPath $parcial -Destination $final -Force
$segundos = [Math]::Round(((Get-Date) - $inicio).TotalSeconds, 0, [MidpointRounding]::ToEven)
$mb = [Math]::Round((Get-Item -LiteralPath $final).Length / 1048576, 1, [MidpointRounding]::ToEven)
$inv = [Globalization.CultureInfo]::InvariantCulture
Write-Host ''
Write-Host ("  Exportação concluída: {0} tabelas, {1} registos, {2} MB, {3} s" -f $resultado[0], $resultado[1], $mb.ToString('0.0', $inv), $segundos.ToString($inv)) -ForegroundColor Green
if ($resultado.Count -gt 2) {
  Write-Host '  Avisos:' -ForegroundColor Yellow
  for ($i = 2; $i -lt $resultado.Count; $i++) { Write-Host "   - $($resultado[$i])" -ForegroundColor Yellow }
}
Write-Host ''
Write-Host "  Ficheiro: $final" -ForegroundColor Cyan
Write-Host ''
Write-Host '  Leve este ficheiro (pen, rede ou email) para o computador do Mercalo e abra'
Write-Host '  Sistema -> Importar dados do DORUNA -> Ficheiro exportado.'
Write-Host '  O ficheiro contém os dados da empresa: guarde-o em local seguro e apague-o depois da importação.'
try { Start-Process explorer.exe -ArgumentList "/select,`"$final`"" } catch { }
Sair 0
