// A minimal pseudo-terminal for runs whose stdout must be a terminal (colour tests), made with
// the syscall package alone.
package e2e

import (
	"fmt"
	"os"
	"syscall"
	"unsafe"
)

// openPTY returns the master and slave ends of a new pseudo-terminal. Output processing is
// switched off on the slave, so the master reads exactly the bytes the child wrote (no
// line feed turned into carriage return and line feed).
func openPTY() (master, slave *os.File, err error) {
	master, err = os.OpenFile("/dev/ptmx", os.O_RDWR|syscall.O_NOCTTY|syscall.O_CLOEXEC, 0)
	if err != nil {
		return nil, nil, err
	}
	fail := func(e error) (*os.File, *os.File, error) {
		master.Close()
		if slave != nil {
			slave.Close()
		}
		return nil, nil, e
	}
	unlock := int32(0)
	if err := ioctl(master.Fd(), syscall.TIOCSPTLCK, uintptr(unsafe.Pointer(&unlock))); err != nil {
		return fail(fmt.Errorf("unlock pty: %w", err))
	}
	var number uint32
	if err := ioctl(master.Fd(), syscall.TIOCGPTN, uintptr(unsafe.Pointer(&number))); err != nil {
		return fail(fmt.Errorf("pty number: %w", err))
	}
	slave, err = os.OpenFile(fmt.Sprintf("/dev/pts/%d", number), os.O_RDWR|syscall.O_NOCTTY|syscall.O_CLOEXEC, 0)
	if err != nil {
		return fail(err)
	}
	var mode syscall.Termios
	if err := ioctl(slave.Fd(), syscall.TCGETS, uintptr(unsafe.Pointer(&mode))); err != nil {
		return fail(fmt.Errorf("pty mode: %w", err))
	}
	mode.Oflag &^= syscall.OPOST
	if err := ioctl(slave.Fd(), syscall.TCSETS, uintptr(unsafe.Pointer(&mode))); err != nil {
		return fail(fmt.Errorf("pty mode: %w", err))
	}
	return master, slave, nil
}

func ioctl(fd uintptr, request uint, arg uintptr) error {
	if _, _, errno := syscall.Syscall(syscall.SYS_IOCTL, fd, uintptr(request), arg); errno != 0 {
		return errno
	}
	return nil
}
