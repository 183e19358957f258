// What an extraction run holds while it lasts, each in a guard that gives it back when the run
// leaves its scope, on every path: the read buffer, the carry window, the rate tables and the
// progress dialog. The run declares them in the order it takes them, so they are given back in
// the reverse order.
#pragma once

#include "platform/win16/types.h"

// The read buffer: the largest conventional-memory block of 222 sectors down to 1 that still
// leaves room for the read requests the run then sends (a buffer that took the last bytes would
// make every read fail for want of a request block).
class ReadBuffer {
 public:
  ReadBuffer();
  ~ReadBuffer() { Release(); }
  ReadBuffer(const ReadBuffer&) = delete;
  ReadBuffer& operator=(const ReadBuffer&) = delete;

  WORD Sectors() const { return nSectors_; }  // 0 when not even one sector could be had
  DWORD Block() const { return dwBlock_; }    // segment << 16 | selector
  WORD Segment() const { return HIWORD(dwBlock_); }
  BYTE* Bytes() const;
  void Release();

 private:
  DWORD dwBlock_ = 0;
  WORD nSectors_ = 0;
};

// The 128-byte carry window: moveable global memory, zero-filled, locked for the whole run.
class CarryWindow {
 public:
  CarryWindow();
  ~CarryWindow();
  CarryWindow(const CarryWindow&) = delete;
  CarryWindow& operator=(const CarryWindow&) = delete;

  BYTE* Bytes() const { return lpBytes_; }  // nullptr when it could not be had

 private:
  HGLOBAL hBlock_ = 0;
  BYTE* lpBytes_ = nullptr;
};

// The rate-conversion tables, built for the run.
class RateTables {
 public:
  RateTables();
  ~RateTables();
  RateTables(const RateTables&) = delete;
  RateTables& operator=(const RateTables&) = delete;

  bool Built() const { return bBuilt_; }

 private:
  bool bBuilt_;
};

// The progress dialog, owned by the topmost window, with PROGRESSBAR as its procedure.
class ProgressWindow {
 public:
  ProgressWindow();
  ~ProgressWindow();
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  HWND Handle() const { return hDlg_; }

 private:
  HWND hDlg_;
};
