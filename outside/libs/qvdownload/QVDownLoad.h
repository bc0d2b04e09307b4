#pragma once
// QVDownLoad.so (the platform's QVDownLoad.dll): the download library that brings a workstation's copy
// of a server library up to date. Three C entry points with zero-terminated byte texts; every boolean
// answer is non-zero for success. docs/download.md describes the stamp, the address and the rules.
//
// CompareFileToDown(stamp, localFile)
//   The stamp is the server file's modification time in UTC as "YYYYMMDDHHMMSS". Non-zero when the
//   local file must be replaced: it is missing, or its modification time (UTC, whole seconds) is older
//   than the stamp. An empty or malformed stamp (the server does not know the file) answers 0.
// QVDownLoadFileEx(0, "", user, seconds, remoteArchive, localArchive, &size, error[256], &status, 0)
//   Fetches the archive over HTTP from the download area of the application server's web side:
//   <base>/download/<name>, name being the part of remoteArchive after its last "\" or "/" (letters,
//   digits, ".", "_", "-"; not starting with "."). The base address is $KVX_DOWNLOAD_URL, else the
//   client configuration (MarshalC.ini of the installation the registry names): [Download] URL=,
//   else http://<[Server Information] ComputerName>:<[Download] Port, default 7330>.
//   Deadlines: connecting 5 s, the whole transfer `seconds` (the caller passes "60"); archives above
//   256 MiB are refused. KVX_DOWNLOAD_CONNECT_TIMEOUT_MS, KVX_DOWNLOAD_TIMEOUT_MS and
//   KVX_DOWNLOAD_MAX_BYTES change them. The answer is written to a fresh temporary file beside
//   localArchive, which is renamed over localArchive only when the whole archive arrived with status
//   200; it takes the server's Last-Modified time. size receives the byte count, status the HTTP status;
//   on failure error holds the reason. The user argument and the leading and trailing constants are
//   not used.
// UnZipFilesOrDir(archive, targetDir, error[256], &count)
//   Unpacks the archive into targetDir (which must exist). The whole archive is checked first: an entry
//   with an absolute path, a drive, a ".." part, a symbolic link or a special file, more than 10,000
//   entries or more than 1 GiB unpacked refuses the archive and nothing is written. Each file is
//   written to a temporary name in its directory and synced; only when every file was written are they
//   renamed over the old ones, so a reader never sees a half-written file. Files take the archive's
//   modification time (so a later CompareFileToDown with the same stamp answers 0). count receives the
//   number of files.
//
// The library links libcurl, libzip and the base runtime (registry and INI files).

#ifdef __cplusplus
extern "C" {
#endif

int CompareFileToDown(const char* stamp, const char* localFile);
int QVDownLoadFileEx(int mode, const char* reserved, const char* user, const char* seconds,
                     const char* remoteArchive, const char* localArchive, int* size, char* error, int* status,
                     unsigned char flag);
int UnZipFilesOrDir(const char* archive, const char* targetDir, char* error, int* count);

#ifdef __cplusplus
}
#endif
