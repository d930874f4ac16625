@echo off
rem Mercalo - exporta os dados do DORUNA (SQL Server) para um ficheiro .doruna
rem Corre no computador onde esta a base do DORUNA. So le a base: nao altera nada.
powershell -NoProfile -ExecutionPolicy Bypass -File "%~dp0ExportarDORUNA.ps1" %*
