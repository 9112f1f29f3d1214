; PROBE.COM: a DOS program that reads a message area as a BBS inside the emulator reads it,
; through DOS calls alone. Started as
;     PROBE AREA MSGFAST.BBS MSGHnnn.BBS
; it opens the two files that exist already, as a BBS holds its files open, says it waits
; by creating READY.OUT, waits for the flag file GO.FLG (polling every clock tick, at most
; about ten seconds), opens the files not opened yet, then counts the index entries of area
; AREA in MSGFAST.BBS and the headers in the header file, and writes into PROBE.OUT:
;     before N                (the files opened before the wait: 0, 1 or 2)
;     entries N
;     headers N
;     subject TEXT            (the last header's subject; "-" without a header)
; Where something fails PROBE.OUT holds one line "error WHAT" instead and the exit code is 1.
; Assemble with: nasm -f bin -o PROBE.COM probe.asm

        cpu 8086
        org 100h

hdrsize equ 186                 ; one message header
idxsize equ 8                   ; one index entry: checksum, area, number
hdr_subject equ 113             ; the subject: a length byte and 72 characters
idx_area equ 4
waitticks equ 182               ; about ten seconds at 18.2 ticks a second
closed equ 0FFFFh               ; a handle not open

start:
        cld
        mov si, 81h             ; the command tail
        call skipblanks
        call readnumber
        mov [area], ax
        call skipblanks
        mov [fastpath], si
        call endword
        call skipblanks
        mov [hdrpath], si
        call endword
        mov dx, msg_usage
        mov bx, [hdrpath]
        cmp byte [bx], 0
        je fail

        ; What is read through a file opened before the post must be what was appended.
        mov dx, [fastpath]
        call openread
        mov [fasth], ax
        mov dx, [hdrpath]
        call openread
        mov [hdrh], ax

        ; READY.OUT says the probe waits now (a file reaches the host when it is closed).
        mov dx, readyname
        mov si, msg_waiting
        mov cx, msg_waiting_len
        call writefile
        mov dx, msg_ready
        jc fail

        ; Wait for GO.FLG, a tick at a time.
        xor ah, ah
        int 1Ah
        mov [started], dx
.poll:
        mov ax, 3D00h
        mov dx, flagname
        int 21h
        jnc .flagged
        sti
        hlt
        xor ah, ah
        int 1Ah
        sub dx, [started]
        cmp dx, waitticks
        jb .poll
        mov dx, msg_noflag
        jmp fail
.flagged:
        mov bx, ax
        mov ah, 3Eh
        int 21h

        ; The index: entries of the area, read a block at a time.
        mov ax, [fasth]
        cmp ax, closed
        jne .fastopen
        mov ax, 3D00h
        mov dx, [fastpath]
        int 21h
        mov dx, msg_openfast
        jc fail
.fastopen:
        mov [handle], ax
.block:
        mov ah, 3Fh
        mov bx, [handle]
        mov cx, blocksize
        mov dx, buf
        int 21h
        mov dx, msg_readfast
        jc fail
        test ax, ax
        jz .indexed
        mov cx, ax
        mov si, buf
.entry:
        cmp cx, idxsize
        jb .block               ; a block holds whole entries; a stray tail is not one
        mov ax, [si + idx_area]
        cmp ax, [area]
        jne .next
        inc word [entries]
.next:
        add si, idxsize
        sub cx, idxsize
        jmp .entry
.indexed:
        mov ah, 3Eh
        mov bx, [handle]
        int 21h

        ; The header file: its length gives the count, the last header the subject.
        mov ax, [hdrh]
        cmp ax, closed
        jne .hdropen
        mov ax, 3D00h
        mov dx, [hdrpath]
        int 21h
        mov dx, msg_openhdr
        jc fail
.hdropen:
        mov [handle], ax
        mov bx, ax
        mov ax, 4202h           ; to the end: dx:ax is the length
        xor cx, cx
        xor dx, dx
        int 21h
        mov cx, hdrsize
        cmp dx, cx              ; more than 65535 headers are not counted in 16 bits
        mov si, dx
        mov dx, msg_toomany
        jae fail
        mov dx, si
        div cx
        mov [headers], ax
        test ax, ax
        jz .tell
        dec ax                  ; the last header's place: (headers - 1) * 186
        mul cx
        mov cx, dx
        mov dx, ax
        mov ax, 4200h
        mov bx, [handle]
        int 21h
        mov ah, 3Fh
        mov bx, [handle]
        mov cx, hdrsize
        mov dx, buf
        int 21h
        mov dx, msg_readhdr
        jc fail
        cmp ax, hdrsize
        jne fail
        mov byte [subject], 1

.tell:
        mov ah, 3Eh
        mov bx, [handle]
        int 21h
        mov di, report
        mov si, word_before
        call copyz
        mov ax, [before]
        call putnumber
        mov si, word_entries
        call copyz
        mov ax, [entries]
        call putnumber
        mov si, word_headers
        call copyz
        mov ax, [headers]
        call putnumber
        mov si, word_subject
        call copyz
        cmp byte [subject], 0
        je .nosubject
        mov si, buf + hdr_subject
        lodsb
        xor ah, ah
        cmp al, 72
        jbe .len
        mov al, 72
.len:
        mov cx, ax
        rep movsb
        jmp .endline
.nosubject:
        mov al, '-'
        stosb
.endline:
        call writereport
        mov dx, msg_writeout
        jc fail
        mov ax, 4C00h
        int 21h

; fail: writes "error " and the text at dx into PROBE.OUT, ends with exit code 1.
fail:
        mov si, word_error
        mov di, report
        call copyz
        mov si, dx
        call copyz
        call writereport
        mov ax, 4C01h
        int 21h

; writereport: ends the report at di with CR LF and writes it into PROBE.OUT. CF on failure.
writereport:
        mov ax, 0A0Dh
        stosw
        mov cx, di
        sub cx, report
        mov si, report
        mov dx, outname
        call writefile
        ret

; writefile: creates the file named at dx and writes cx bytes from si into it. CF on failure.
writefile:
        push cx
        mov ah, 3Ch
        xor cx, cx
        int 21h
        pop cx
        jc .done
        mov bx, ax
        mov dx, si
        mov ah, 40h
        int 21h
        jc .done
        mov ah, 3Eh
        int 21h
.done:
        ret

; openread: opens the file named at dx for reading; ax its handle, or closed when it cannot
; be opened (counted in before when it can).
openread:
        mov ax, 3D00h
        int 21h
        jc .missing
        inc word [before]
        ret
.missing:
        mov ax, closed
        ret

; skipblanks: si past blanks.
skipblanks:
        cmp byte [si], ' '
        jne .done
        inc si
        jmp skipblanks
.done:
        ret

; endword: si past the word at si, which is ended there by a zero byte.
endword:
        mov al, [si]
        cmp al, ' '
        je .end
        cmp al, 0Dh
        je .end
        inc si
        jmp endword
.end:
        mov byte [si], 0
        cmp al, 0Dh
        je .done
        inc si
.done:
        ret

; readnumber: the decimal number at si into ax, si past it.
readnumber:
        xor ax, ax
.digit:
        mov bl, [si]
        sub bl, '0'
        cmp bl, 9
        ja .done
        mov cx, 10
        mul cx
        xor bh, bh
        add ax, bx
        inc si
        jmp .digit
.done:
        ret

; copyz: the zero-terminated text at si to di.
copyz:
        lodsb
        test al, al
        jz .done
        stosb
        jmp copyz
.done:
        ret

; putnumber: ax in decimal at di, then CR LF.
putnumber:
        mov bx, 10
        xor cx, cx
.divide:
        xor dx, dx
        div bx
        push dx
        inc cx
        test ax, ax
        jnz .divide
.put:
        pop ax
        add al, '0'
        stosb
        loop .put
        mov ax, 0A0Dh
        stosw
        ret

readyname db "READY.OUT", 0
flagname db "GO.FLG", 0
outname db "PROBE.OUT", 0
msg_waiting db "waiting", 13, 10
msg_waiting_len equ $ - msg_waiting
word_before db "before ", 0
word_entries db "entries ", 0
word_headers db "headers ", 0
word_subject db "subject ", 0
word_error db "error ", 0
msg_usage db "usage: PROBE AREA MSGFAST.BBS MSGHnnn.BBS", 0
msg_ready db "READY.OUT cannot be written", 0
msg_noflag db "no GO.FLG within ten seconds", 0
msg_openfast db "the index cannot be opened", 0
msg_readfast db "the index cannot be read", 0
msg_openhdr db "the header file cannot be opened", 0
msg_toomany db "the header file holds too many headers", 0
msg_readhdr db "the last header cannot be read", 0
msg_writeout db "PROBE.OUT cannot be written", 0

area dw 0
entries dw 0
headers dw 0
subject db 0
started dw 0
handle dw 0
before dw 0
fasth dw closed                 ; MSGFAST.BBS opened before the wait
hdrh dw closed                  ; the header file opened before the wait
fastpath dw 0
hdrpath dw 0

blocksize equ 4096

        section .bss
buf resb blocksize              ; a block of the index, then the last header
report resb 256                 ; what PROBE.OUT gets
