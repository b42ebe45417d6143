@echo off
rem Creates the Zarn database in DB2 for the setup.
rem   %1 the drive (C:), %2 the database folder below that drive's root
rem   (ZarnData), %3 the whole log folder (C:\ZarnData\Logs); %2 and %3 come
rem   in double quotes. Each path is used whole in double quotes.
rem db2result.txt: 1 when the database was created, 0 when not; db2create.txt:
rem DB2's messages, the first one first.
db2 create database ZARN on "%~1\%~2" using codeset UTF-8 territory US > db2create.txt
if errorlevel 1 goto failed
db2 update db cfg for ZARN using NEWLOGPATH "%~3" >> db2create.txt
if errorlevel 1 goto failed
db2 connect to ZARN >> db2create.txt
db2 grant dbadm on database to user Stelmar >> db2create.txt
if errorlevel 1 goto failed
db2 terminate >> db2create.txt
echo 1> db2result.txt
goto :eof
:failed
echo 0> db2result.txt
