@echo off
rem Creates the Zarn database in DB2 for the setup.
rem   %1 the database folder (C:\ZarnData), %2 the log folder, each one quoted argument.
rem db2result.txt: 1 when the database was created, 0 when not; db2create.txt:
rem DB2's messages, the first one first.
db2 create database ZARN on %~1 using codeset UTF-8 territory US > db2create.txt
if errorlevel 1 goto failed
db2 update db cfg for ZARN using NEWLOGPATH %~2 >> db2create.txt
if errorlevel 1 goto failed
db2 connect to ZARN >> db2create.txt
db2 grant dbadm on database to user Stelmar >> db2create.txt
if errorlevel 1 goto failed
db2 terminate >> db2create.txt
echo 1> db2result.txt
goto :eof
:failed
echo 0> db2result.txt
